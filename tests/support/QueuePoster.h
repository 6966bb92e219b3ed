#pragma once

#include "processes/UserInterfaceUpdate.h"

#include <deque>
#include <functional>
#include <mutex>

namespace lw::test {

// Keeps posted tasks until the test runs them on its own thread, as an event
// loop would.
class QueuePoster final : public UpdatePoster {
public:
    void post(std::function<void()> task) override
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }

    // Runs every task posted so far; returns how many.
    std::size_t runPosted()
    {
        std::deque<std::function<void()>> tasks;
        {
            std::lock_guard lock(mutex_);
            tasks.swap(tasks_);
        }
        for (auto& t : tasks)
            t();
        return tasks.size();
    }

private:
    std::mutex mutex_;
    std::deque<std::function<void()>> tasks_;
};

} // namespace lw::test
