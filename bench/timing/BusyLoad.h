#pragma once

#include <sys/types.h>
#include <vector>

namespace lw::bench {

// One child process per core, each spinning for as long as this object
// lives: the machine busy as it is when a user compiles beside the music.
// The children die with the benchmark even when it is killed.
class BusyLoad {
public:
    // Main thread, before any other thread is started (it forks).
    explicit BusyLoad(int loops);
    // Main thread: kills and reaps every child.
    ~BusyLoad();

    BusyLoad(const BusyLoad&) = delete;
    BusyLoad& operator=(const BusyLoad&) = delete;

    int loops() const { return static_cast<int>(children_.size()); }

private:
    std::vector<pid_t> children_;
};

// Cores online.
int coresOnline();

} // namespace lw::bench
