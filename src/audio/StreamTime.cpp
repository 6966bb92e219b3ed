#include "audio/StreamTime.h"

#include "audio/BlockTimeLine.h"
#include "audio/SteadyNanos.h"

#include <algorithm>
#include <limits>

namespace lw::audio {

StreamTime::StreamTime(double framesPerSecond) noexcept
    : framesPerSecond_(framesPerSecond)
{
}

void StreamTime::publish(const BlockTimeLine& line, std::int64_t firstFrame, std::int64_t nowNanos) noexcept
{
    if (firstFrame == 0 && callbackAnchorNanos_ == 0) {
        // The stream's first frame: its time starts at the steady clock's
        // reading then, so that the music's clock goes on where it was.
        callbackAnchorNanos_ = nowNanos;
        anchorNanos_.store(nowNanos, std::memory_order_relaxed);
    }
    const std::uint64_t count = sequence_.load(std::memory_order_relaxed);
    sequence_.store(count + 1, std::memory_order_relaxed); // odd: being written
    std::atomic_thread_fence(std::memory_order_release);
    originNanos_.store(line.originNanos(), std::memory_order_relaxed);
    blockStartSeconds_.store(line.blockStartSeconds(), std::memory_order_relaxed);
    secondsPerFrame_.store(line.secondsPerFrame(), std::memory_order_relaxed);
    firstFrame_.store(firstFrame, std::memory_order_relaxed);
    sequence_.store(count + 2, std::memory_order_release);
}

double StreamTime::frameOf(double dueMicros) const noexcept
{
    if (sequence_.load(std::memory_order_acquire) == 0)
        return std::numeric_limits<double>::quiet_NaN();
    // Set once, before the first block's line was published.
    const std::int64_t anchor = anchorNanos_.load(std::memory_order_relaxed);
    return (dueMicros * 1e3 - static_cast<double>(anchor)) * 1e-9 * framesPerSecond_;
}

double StreamTime::nowMicros() noexcept
{
    const std::int64_t steady = steadyNanos();
    double now;
    for (;;) {
        const std::uint64_t before = sequence_.load(std::memory_order_acquire);
        if (before == 0) {
            now = static_cast<double>(steady) * 1e-3; // no stream yet
            break;
        }
        if (before % 2 != 0)
            continue;
        const std::int64_t origin = originNanos_.load(std::memory_order_relaxed);
        const double blockStart = blockStartSeconds_.load(std::memory_order_relaxed);
        const double secondsPerFrame = secondsPerFrame_.load(std::memory_order_relaxed);
        const std::int64_t firstFrame = firstFrame_.load(std::memory_order_relaxed);
        const std::int64_t anchor = anchorNanos_.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (sequence_.load(std::memory_order_relaxed) != before)
            continue;
        const double onLine = static_cast<double>(steady - origin) * 1e-9 - blockStart;
        // On the line, not at the block being rendered: a device fills its
        // buffer in bursts, rendering up to a buffer ahead of what it plays,
        // and a clock that leapt with each burst would wake the music late.
        const double frames = static_cast<double>(firstFrame) + onLine / secondsPerFrame;
        now = static_cast<double>(anchor) * 1e-3 + frames / framesPerSecond_ * 1e6;
        break;
    }
    double last = lastMicros_.load(std::memory_order_relaxed);
    while (now > last && !lastMicros_.compare_exchange_weak(last, now, std::memory_order_relaxed)) {}
    return std::max(now, last);
}

void StreamTime::passTime(double dueMicros, StopSignal& stop)
{
    sleepForWhatIsLeft(*this, dueMicros, stop);
}

} // namespace lw::audio
