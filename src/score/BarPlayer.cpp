#include "score/BarPlayer.h"

#include "score/Module1.h"
#include "score/Performer.h"

namespace lw {

namespace {

bool hasBassPair(Voicing voicing)
{
    return voicing != Voicing::WithoutBassPair;
}

void releaseBassPair(Performer& p, const BarPattern& bar, ChordGroup group, Voicing voicing)
{
    if (voicing == Voicing::WithBassPairBarByBar && group == ChordGroup::F) {
        p.release(bar.bassUpper);
        p.release(bar.bassLower);
    } else {
        p.release(bar.bassLower);
        p.release(bar.bassUpper);
    }
}

} // namespace

void playBar(Performer& p, ChordGroup group, Voicing voicing, std::int64_t bassVelocity, std::int64_t delay)
{
    const BarPattern& bar = barPattern(group);

    // Opening, struck together. At bass velocity 10 the lower bass note goes
    // out at velocity 0: a release of a note that is not sounding, sent all the same.
    if (hasBassPair(voicing)) {
        p.sound(bar.bassLower, bassVelocity - 10);
        p.sound(bar.bassUpper, bassVelocity);
    }
    p.sound(bar.leftLower, Module1::decibels);
    p.sound(bar.leftUpper, Module1::decibels);
    p.sound(bar.dyadLower, Module1::decibels);
    p.sound(bar.dyadUpper[0], Module1::decibels);
    p.wait(delay);

    // The dyad's lower note is struck again at every step, not held.
    for (std::size_t step = 1; step < bar.dyadUpper.size(); ++step) {
        p.release(bar.dyadLower);
        p.release(bar.dyadUpper[step - 1]);
        p.sound(bar.dyadLower, Module1::decibels);
        p.sound(bar.dyadUpper[step], Module1::decibels);
        p.wait(delay);
    }

    // Step 8: a rest in the right hand while the pairs go on sounding.
    p.release(bar.dyadLower);
    p.release(bar.dyadUpper.back());
    p.wait(delay);

    p.release(bar.leftLower);
    p.release(bar.leftUpper);
    if (hasBassPair(voicing))
        releaseBassPair(p, bar, group, voicing);
}

void playRepeat(Performer& p, Voicing voicing, const RepeatActions& actions)
{
    for (int barIndex = 0; barIndex < static_cast<int>(kSectionBars.size()); ++barIndex) {
        const ChordGroup group = kSectionBars[barIndex];
        const BarSettings settings = actions.beforeBar(group, barIndex);
        playBar(p, group, voicing, settings.bassVelocity, settings.delay);
        if (actions.afterBar)
            actions.afterBar(group, barIndex);
        p.yieldPoint();
    }
    if (actions.afterRepeat)
        actions.afterRepeat();
    p.yieldPoint();
}

} // namespace lw
