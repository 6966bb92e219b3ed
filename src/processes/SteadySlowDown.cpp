#include "processes/SteadySlowDown.h"

#include "processes/DelayRules.h"
#include "score/BarPlayer.h"

namespace lw {

void playSteadyRepeat(Performer& performer, SteadyProgress& progress, SteadyRate rate)
{
    RepeatActions actions;
    actions.beforeBar = [&progress](ChordGroup group, int) {
        // The ceiling is applied where the bass first sounds in a repeat; the
        // velocity changes only between repeats, so it holds for all eight bars.
        if (group == ChordGroup::D && progress.bassVelocity > kBassCeiling)
            progress.bassVelocity = kBassCeiling;
        return BarSettings{progress.delay, progress.bassVelocity};
    };
    actions.afterRepeat = [&progress, rate] {
        progress.delay = lengthened(progress.delay, rate.divisor);
        progress.bassVelocity += rate.bassStep; // no ceiling here: the next D bar applies it
    };
    playRepeat(performer, Voicing::WithBassPair, actions);
}

void playSteadySlowDown(Performer& performer, SteadyRate rate)
{
    SteadyProgress progress{kStartingDelay, kStartingBassVelocity};
    for (;;)
        playSteadyRepeat(performer, progress, rate);
}

} // namespace lw
