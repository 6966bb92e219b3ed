/*
 * Checks playBarByBarSlowDown against scripted draws on a Stage that stops after a set number of
 * player calls. The parameterised test turns the heard calls into one delay per bar and checks
 * both the delays and the bass velocity, which starts at 10 and rises by 3 a bar up to 70. The
 * second test plays three repeats of eight bars with every draw 5 and checks velocities at their
 * limits, that one generator is made per repeat, and the order of the four note releases closing
 * each bar.
 */
#include "processes/BarByBarSlowDown.h"
#include "support/HeardRepeats.h"
#include "support/ScriptedRandom.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace lw::test {
namespace {

struct BarByBarCase {
    const char* name;
    std::deque<std::int64_t> draws;   // four per repeat: D, F, B-flat, A
    // Each delay is the one in force for that bar, after any change made before it.
    std::vector<std::int64_t> delays; // one per bar
    friend void PrintTo(const BarByBarCase& c, std::ostream* os) { *os << c.name; }
};

class BarByBarDelays : public ::testing::TestWithParam<BarByBarCase> {};

TEST_P(BarByBarDelays, ChangeBeforeEachBarByItsGroupsDraw)
{
    const auto& c = GetParam();
    Stage stage;
    ScriptedRandom random(c.draws);
    // Each bar takes kCallsWithBass player calls, so the stage stops after exactly as many bars as
    // delays are listed.
    stage.stopAfterCalls(c.delays.size() * kCallsWithBass);
    stage.play([&](Performer& p) { playBarByBarSlowDown(p, random); });
    const auto bars = barsHeard(stage.player.calls(), true);
    EXPECT_EQ(barDelays(bars), c.delays);
    for (std::size_t n = 0; n < bars.size(); ++n)
        EXPECT_EQ(bars[n].bassVelocity, std::min<std::int64_t>(10 + 3 * static_cast<std::int64_t>(n), 70)) << n;
}

// In AllFives every bar keeps 175000; in NoFive each bar's delay is a quarter longer than the
// last, truncated, e.g. 175000 to 218750, then 218750 × 1.25 = 273437.5 to 273437.
INSTANTIATE_TEST_SUITE_P(
    Draws, BarByBarDelays,
    ::testing::Values(
        // The second repeat (all 5s) carries on from where the first ended.
        BarByBarCase{"ThreeFiveOneTwo",
                     {3, 5, 1, 2, 5, 5, 5, 5},
                     {218750, 273437, 273437, 273437, 341796, 427245, 534056, 667570, 667570, 667570, 667570, 667570,
                      667570, 667570, 667570, 667570}},
        BarByBarCase{"NoFive",
                     {1, 2, 3, 4, 4, 3, 2, 1},
                     {218750, 273437, 341796, 427245, 534056, 667570, 834462, 1043077, 1303846}},
        BarByBarCase{"AllFives", {5, 5, 5, 5}, {175000, 175000, 175000, 175000, 175000, 175000, 175000, 175000}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BarByBarSlowDown, BassReaches70InBarTwentyAndTheFBarsReleaseUpperFirst)
{
    Stage stage;
    // Twelve 5s cover three repeats of four draws.
    ScriptedRandom random(std::deque<std::int64_t>(12, 5));
    // 24 bars: three repeats of eight.
    stage.stopAfterCalls(3 * 8 * kCallsWithBass);
    stage.play([&](Performer& p) { playBarByBarSlowDown(p, random); });
    const auto calls = stage.player.calls();
    const auto bars = barsHeard(calls, true);
    ASSERT_EQ(bars.size(), 24u);
    EXPECT_EQ(bars[0].lowerBassVelocity, 0); // a release of a note not sounding
    EXPECT_EQ(bars[1].lowerBassVelocity, 3);
    // 10 + 3 × 19 = 67; bar 20 is the first to reach 70.
    EXPECT_EQ(bars[19].bassVelocity, 67);
    EXPECT_EQ(bars[20].bassVelocity, 70);
    EXPECT_EQ(bars[23].bassVelocity, 70); // brought back from 73 before the bar
    // One generator per repeat.
    EXPECT_EQ(random.generatorsMade(), 3u);

    // Cuts the calls into bars of kCallsWithBass calls each.
    const auto split = splitBars(calls, kCallsWithBass);
    for (std::size_t n = 0; n < split.size(); ++n) {
        const Notes all = notesOf(split[n].calls);
        // The bar's last four notes, its releases.
        const Notes closing(all.end() - 4, all.end());
        // Bars whose left-hand lower note is 41 must close by releasing 41, 53, 29, 17 in that
        // order, all at velocity 0; every other bar releases its lower bass note, the lower pitch,
        // before the upper one.
        if (bars[n].leftLower == 41)
            EXPECT_EQ(closing, (Notes{{41, 0}, {53, 0}, {29, 0}, {17, 0}})) << n;
        else
            EXPECT_LT(closing[2].first, closing[3].first) << n; // lower bass note first
    }
}

} // namespace
} // namespace lw::test
