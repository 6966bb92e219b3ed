/*
 * Measures machine stalls with one watcher thread, started in the constructor and joined by stop
 * or the destructor. The thread sleeps 1 ms at a time and appends late wake-ups to a vector
 * reserved for 4096 stalls; once that is full, further stalls are not noted.
 */
#include "StallWatch.h"

#include <chrono>
#include <pthread.h>
#include <sched.h>

namespace lw::bench {

namespace {

double secondsNow()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

StallWatch::StallWatch()
{
    stalls_.reserve(4096); // noted without allocating while watching
    thread_ = std::thread([this] { watch(); });
    sched_param param{};
    param.sched_priority = 1;
    // realtime_ records whether SCHED_FIFO priority 1 was granted; if refused, the thread keeps
    // ordinary priority.
    realtime_ = pthread_setschedparam(thread_.native_handle(), SCHED_FIFO, &param) == 0;
}

StallWatch::~StallWatch()
{
    stop();
}

void StallWatch::stop()
{
    // Relaxed ordering is enough: the join makes stalls_ visible to the caller.
    stopping_.store(true, std::memory_order_relaxed);
    if (thread_.joinable())
        thread_.join();
}

void StallWatch::watch()
{
    const double start = secondsNow();
    constexpr double kSleepSeconds = 1e-3;
    while (!stopping_.load(std::memory_order_relaxed)) {
        const double before = secondsNow();
        std::this_thread::sleep_for(std::chrono::microseconds(1000));
        // Example: a wake-up 7.2 ms after the sleep began is 6.2 ms late, over kStallMs, so it is
        // noted.
        const double lateMs = (secondsNow() - before - kSleepSeconds) * 1e3;
        if (lateMs > kStallMs && stalls_.size() < stalls_.capacity())
            stalls_.push_back({before - start, lateMs});
    }
}

} // namespace lw::bench
