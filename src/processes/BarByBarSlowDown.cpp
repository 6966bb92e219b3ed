#include "processes/BarByBarSlowDown.h"

#include "processes/DelayRules.h"
#include "processes/RandomSource.h"
#include "score/BarPlayer.h"

#include <array>

namespace lw {

namespace {

constexpr std::int64_t kBassStepPerBar = 3;
constexpr std::int64_t kKeepsTheDelay = 5;

} // namespace

void playBarByBarSlowDown(Performer& performer, RandomSource& random)
{
    std::int64_t delay = kStartingDelay;
    std::int64_t bassVelocity = kStartingBassVelocity;
    for (;;) {
        // One generator per repeat; its four draws govern D, F, B-flat and A in
        // that order, each for both bars of its group.
        std::array<std::int64_t, 4> groupDraws{};
        {
            const auto generator = random.newGenerator();
            for (auto& draw : groupDraws)
                draw = generator->inRange(1, 5);
        }

        RepeatActions actions;
        actions.beforeBar = [&](ChordGroup group, int) {
            if (bassVelocity > kBassCeiling)
                bassVelocity = kBassCeiling;
            if (groupDraws[static_cast<std::size_t>(group)] != kKeepsTheDelay)
                delay = lengthened(delay, 4.0);
            return BarSettings{delay, bassVelocity};
        };
        actions.afterBar = [&](ChordGroup, int) { bassVelocity += kBassStepPerBar; };
        playRepeat(performer, Voicing::WithBassPairBarByBar, actions);
    }
}

} // namespace lw
