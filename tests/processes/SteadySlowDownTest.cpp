/*
 * Checks that each steady slow-down rate grows the delay once a repeat, holds it through the
 * repeat's eight bars, and raises the bass velocity step by step to a ceiling of 70. A stage
 * stopped after exactly fourteen repeats' worth of calls is split into heard bars, and each bar's
 * delay and both bass velocities are checked against the rate's table. The clock total then proves
 * that only the bars' waits pass time. A last test looks at just the first two calls.
 */
#include "processes/SteadySlowDown.h"
#include "support/HeardRepeats.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace lw::test {
namespace {

// firstDelays are the delays of repeats 1 to 8; repeatReaching70 is the first repeat whose bass
// velocity is 70.
struct SteadyCase {
    const char* name;
    SteadyRate rate;
    std::vector<std::int64_t> firstDelays;
    int repeatReaching70;
    friend void PrintTo(const SteadyCase& c, std::ostream* os) { *os << c.name; }
};

class SteadySlowDowns : public ::testing::TestWithParam<SteadyCase> {};

TEST_P(SteadySlowDowns, SlowByTheirFractionAndRaiseTheBassToItsCeiling)
{
    const auto& c = GetParam();
    constexpr int kRepeats = 14;
    Stage stage;
    // Stopping after exactly fourteen repeats of calls ends the run on a repeat boundary, so 112
    // whole bars are heard.
    stage.stopAfterCalls(kRepeats * 8 * kCallsWithBass);
    stage.play([&](Performer& p) { playSteadySlowDown(p, c.rate); });

    const auto bars = barsHeard(stage.player.calls(), true);
    ASSERT_EQ(bars.size(), kRepeats * 8u);
    const auto delays = repeatDelays(bars);
    EXPECT_EQ(std::vector<std::int64_t>(delays.begin(), delays.begin() + 8), c.firstDelays);

    for (int repeat = 1; repeat <= kRepeats; ++repeat) {
        SCOPED_TRACE(repeat);
        // Starts at 10 and rises by the rate's bassStep each repeat, capped at 70; for example, a
        // step of 5 would give 10, 15, … and reach 70 at repeat 13.
        const std::int64_t bass = std::min<std::int64_t>(10 + (repeat - 1) * c.rate.bassStep, 70);
        for (int bar = 0; bar < 8; ++bar) {
            const auto& heard = bars[(repeat - 1) * 8 + bar];
            EXPECT_EQ(heard.delay, delays[repeat - 1]); // constant through the repeat
            EXPECT_EQ(heard.bassVelocity, bass);
            EXPECT_EQ(heard.lowerBassVelocity, bass - 10);
        }
        // True from repeatReaching70 on and never before, so the ceiling is reached neither early
        // nor late.
        EXPECT_EQ(bars[(repeat - 1) * 8].bassVelocity == 70, repeat >= c.repeatReaching70);
    }
    // 64 waits a repeat and nothing else passes time.
    std::int64_t total = 0;
    // Eight bars of eight waits make 64 waits a repeat, each at that repeat's delay; the clock
    // must equal exactly this sum.
    for (auto d : delays)
        total += 64 * d;
    EXPECT_EQ(stage.clock.nowMicros(), total);
}

// Worked from the table: each delay is the last one times 17/16 (slow), 9/8 (medium) or 5/4
// (fast), e.g. 175000 × 17/16 = 185937.5.
INSTANTIATE_TEST_SUITE_P(
    Rates, SteadySlowDowns,
    ::testing::Values(
        // 185937.5, 221484.375 and 273437.5 are played truncated.
        SteadyCase{"slow", kSlowRate, {175000, 185937, 197558, 209905, 223024, 236963, 251773, 267508}, 13},
        SteadyCase{"medium", kMediumRate, {175000, 196875, 221484, 249169, 280315, 315354, 354773, 399119}, 7},
        SteadyCase{"fast", kFastRate, {175000, 218750, 273437, 341796, 427245, 534056, 667570, 834462}, 5}),
    [](const auto& info) { return std::string(info.param.name); });

// Stopping after two calls keeps only the bass pair: at velocity 10 the lower note 14 goes out at
// velocity 0 beside 26 at 10.
TEST(SteadySlowDown, FirstRepeatSendsTheLowerBassNoteAsARelease)
{
    Stage stage;
    stage.stopAfterCalls(2);
    stage.play([](Performer& p) { playSteadySlowDown(p, kMediumRate); });
    EXPECT_EQ(notesOf(stage.player.calls()), (Notes{{14, 0}, {26, 10}}));
}

} // namespace
} // namespace lw::test
