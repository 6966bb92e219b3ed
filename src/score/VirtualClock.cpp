/*
 * Moves the clock to each wait's due time, never backwards, and ends the run at the limit instead
 * of passing it.
 */
#include "score/VirtualClock.h"

#include "score/StopSignal.h"

#include <algorithm>

namespace lw {

void VirtualClock::passTime(double dueMicros, StopSignal& stop)
{
    if (dueMicros > limit_) {
        now_ = std::max(now_, limit_);
        stop.raise();
        return;
    }
    now_ = std::max(now_, dueMicros);
    ++passes_;
    if (observer_)
        observer_(now_, passes_);
}

} // namespace lw
