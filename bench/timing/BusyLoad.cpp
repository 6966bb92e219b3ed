/*
 * Forks children that each spin forever and keeps their pids, so that the destructor can kill and
 * reap them all; also reports the number of online cores.
 */
#include "BusyLoad.h"

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lw::bench {

BusyLoad::BusyLoad(int loops)
{
    for (int i = 0; i < loops; ++i) {
        const pid_t pid = fork();
        if (pid < 0) {
            std::perror("lw_timing_bench: fork for the busy loop");
            break;
        }
        if (pid == 0) {
            // The kernel sends the child SIGKILL when its parent dies, so a spinner does not
            // outlive a crashed benchmark.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            volatile std::uint64_t spins = 0;
            for (;;)
                spins = spins + 1;
        }
        children_.push_back(pid);
    }
}

BusyLoad::~BusyLoad()
{
    for (pid_t pid : children_)
        kill(pid, SIGKILL);
    for (pid_t pid : children_)
        waitpid(pid, nullptr, 0);
}

int coresOnline()
{
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

} // namespace lw::bench
