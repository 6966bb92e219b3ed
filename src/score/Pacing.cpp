#include "score/Pacing.h"

#include "score/Clock.h"
#include "score/StopSignal.h"

namespace lw {

void waitStep(Clock& clock, StopSignal& stop, std::int64_t delay)
{
    const double stepStart = clock.nowMicros();
    const double due = static_cast<double>(delay);
    for (;;) {
        // Strictly greater: the wait ends at the first poll at which the
        // elapsed time equals or exceeds the delay.
        if (!(due > clock.nowMicros() - stepStart))
            return;
        stop.yieldPoint();
        clock.passTime(stepStart + due, stop);
    }
}

} // namespace lw
