#include "score/StopSignal.h"

#include "score/ProcessStopped.h"

#include <thread>

namespace lw {

void StopSignal::raise() noexcept
{
    {
        // Set under the sleep mutex so that a sleeper between its check and its
        // wait cannot miss the wake-up.
        std::lock_guard lock(sleepMutex_);
        raised_.store(true, std::memory_order_release);
    }
    wake_.notify_all();
}

void StopSignal::yieldPoint()
{
    yields_.fetch_add(1, std::memory_order_relaxed);
    if (raised())
        throw ProcessStopped{};
    std::this_thread::yield();
}

void StopSignal::sleepUntil(std::chrono::steady_clock::time_point due)
{
    std::unique_lock lock(sleepMutex_);
    wake_.wait_until(lock, due, [this] { return raised(); });
}

} // namespace lw
