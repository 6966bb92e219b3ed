/*
 * Defines the clocks that tests use in place of real time.
 */
#include "support/TestClocks.h"

namespace lw::test {

void VirtualClock::passTime(double dueMicros, StopSignal&)
{
    ++passes_;
    double now = now_.load();
    // Only moves time forward; a clock already past dueMicros stays where it is.
    while (now < dueMicros && !now_.compare_exchange_weak(now, dueMicros)) {}
}

ScriptedClock::ScriptedClock(std::vector<double> readings)
    : readings_(std::move(readings))
{
}

double ScriptedClock::nowMicros() noexcept
{
    // Polls past the end of the script repeat the last reading.
    const std::size_t i = next_ < readings_.size() ? next_ : readings_.size() - 1;
    ++next_;
    return readings_[i];
}

} // namespace lw::test
