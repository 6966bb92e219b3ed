#include "score/Clock.h"

#include "score/StopSignal.h"

#include <chrono>

namespace lw {

namespace {
using Steady = std::chrono::steady_clock;
} // namespace

double SteadyClock::nowMicros() noexcept
{
    return std::chrono::duration<double, std::micro>(Steady::now().time_since_epoch()).count();
}

void SteadyClock::passTime(double dueMicros, StopSignal& stop)
{
    const double wakeAt = dueMicros - kClosePollMicros;
    if (wakeAt <= nowMicros())
        return; // the last moment: the caller polls closely
    const auto wake = Steady::time_point(
        std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double, std::micro>(wakeAt)));
    stop.sleepUntil(wake);
}

} // namespace lw
