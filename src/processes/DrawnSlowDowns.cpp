#include "processes/DrawnSlowDowns.h"

#include "processes/DelayRules.h"
#include "processes/RandomSource.h"
#include "score/BarPlayer.h"

namespace lw {

namespace {

// The lowest delay the interrupted slow-down plays at.
constexpr std::int64_t kInterruptedFloor = 62500;
// The draw (out of 1 to 5) that interrupts the slowing.
constexpr std::int64_t kInterruptingDraw = 5;

// Draws with a new generator, as at the start of every repeat of these processes.
std::int64_t drawForRepeat(RandomSource& random)
{
    return random.newGenerator()->inRange(1, 5);
}

// Plays one repeat without the bass pair at a constant delay; `nextDelay` is
// worked out after the eighth bar, before the repeat's yield point.
template <class NextDelay>
void playDrawnRepeat(Performer& performer, std::int64_t delay, NextDelay nextDelay)
{
    RepeatActions actions;
    actions.beforeBar = [delay](ChordGroup, int) { return BarSettings{delay, 0}; };
    actions.afterRepeat = nextDelay;
    playRepeat(performer, Voicing::WithoutBassPair, actions);
}

} // namespace

std::int64_t interruptedNextDelay(std::int64_t delay, std::int64_t draw)
{
    const std::int64_t next = draw == kInterruptingDraw ? shortenedByQuarter(delay) : lengthened(delay, 4.0);
    return next < kInterruptedFloor ? kInterruptedFloor : next;
}

std::int64_t restartNextDelay(std::int64_t delay, std::int64_t draw)
{
    return draw == kInterruptingDraw ? kStartingDelay : lengthened(delay, 4.0);
}

void playInterruptedSlowDown(Performer& performer, RandomSource& random, const std::atomic<bool>& stopButtonEnabled)
{
    std::int64_t delay = kStartingDelay;
    for (;;) {
        const std::int64_t draw = drawForRepeat(random);
        std::int64_t next = delay;
        playDrawnRepeat(performer, delay, [&] { next = interruptedNextDelay(delay, draw); });
        // Once the stop button is disabled the user has asked for silence: the
        // new delay is never played, and no note is sounding here to release.
        if (!stopButtonEnabled.load(std::memory_order_acquire))
            return;
        delay = next;
    }
}

void playSlowAndRestart(Performer& performer, RandomSource& random)
{
    std::int64_t delay = kStartingDelay;
    for (;;) {
        const std::int64_t draw = drawForRepeat(random);
        playDrawnRepeat(performer, delay, [&] { delay = restartNextDelay(delay, draw); });
    }
}

} // namespace lw
