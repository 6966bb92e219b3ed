#include "score/Pacing.h"

#include "score/Clock.h"
#include "score/StopSignal.h"

namespace lw {

double waitUntil(Clock& clock, StopSignal& stop, double dueMicros)
{
    for (;;) {
        // Strictly greater: the wait ends at the first poll that reaches the due time.
        const double now = clock.nowMicros();
        if (!(dueMicros > now))
            return now;
        stop.yieldPoint();
        clock.passTime(dueMicros, stop);
    }
}

} // namespace lw
