#include "score/Clock.h"

#include "score/MusicThreadPriority.h"
#include "score/StopSignal.h"

#include <algorithm>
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
    raiseMusicThreadPriorityOnce();
    const double wakeAt = dueMicros - kClosePollMicros;
    if (wakeAt <= nowMicros())
        return; // the last moment: the caller polls closely
    const auto wake = Steady::time_point(
        std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double, std::micro>(wakeAt)));
    stop.sleepUntil(wake);
}

void sleepForWhatIsLeft(Clock& clock, double dueMicros, StopSignal& stop)
{
    // Below this a device's or server's time cannot tell (a frame is 21 us
    // at 48 kHz).
    constexpr double kShortestSleepMicros = 50.0;
    raiseMusicThreadPriorityOnce();
    const double left = std::max(dueMicros - clock.nowMicros(), kShortestSleepMicros);
    stop.sleepUntil(Steady::now() +
                    std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double, std::micro>(left)));
}

} // namespace lw
