/*
 * Checks playInterruptedSlowDown and playSlowAndRestart against scripted draws, one per repeat of
 * eight bars without bass, and checks the interrupted rule's arithmetic on its own. For the
 * interrupted process a 5 shortens the next delay by a quarter rounded up, never below 62500, and
 * any other draw lengthens it by a quarter; for slow-and-restart a 5 goes back to 175000. Each
 * repeat makes a new generator, and the first repeat's draw decides only the second repeat. The
 * interrupted process ends by itself once its stop button is found disabled at the end of a
 * repeat, while slow-and-restart runs until the stage stops it.
 */
#include "processes/DrawnSlowDowns.h"
#include "support/HeardRepeats.h"
#include "support/ScriptedRandom.h"

#include <gtest/gtest.h>

namespace lw::test {
namespace {

// Stays true, so the interrupted process never ends by itself in the delay cases and the stage
// stops it.
std::atomic<bool> kEnabled{true};

struct DrawnCase {
    const char* name;
    std::deque<std::int64_t> draws; // one per repeat
    std::vector<std::int64_t> delays;
    friend void PrintTo(const DrawnCase& c, std::ostream* os) { *os << c.name; }
};

class InterruptedSlowDownDelays : public ::testing::TestWithParam<DrawnCase> {};

TEST_P(InterruptedSlowDownDelays, FollowTheDraws)
{
    const auto& c = GetParam();
    Stage stage;
    ScriptedRandom random(c.draws);
    // Eight bars per repeat, each of kCallsWithoutBass calls.
    stage.stopAfterCalls(c.delays.size() * 8 * kCallsWithoutBass);
    stage.play([&](Performer& p) { playInterruptedSlowDown(p, random, kEnabled); });
    const auto bars = barsHeard(stage.player.calls(), false);
    // One delay per repeat must match, and there must be eight bars heard for each repeat.
    EXPECT_EQ(repeatDelays(bars), c.delays);
    EXPECT_EQ(barDelays(bars).size(), c.delays.size() * 8);
    EXPECT_EQ(random.generatorsMade(), c.delays.size()); // a new generator every repeat
}

// In UpFromTheFloor, 62500 with a 2 gives 78125, and 78125 with a 5 gives 78125 − 19532 = 58593,
// raised back to 62500.
INSTANTIATE_TEST_SUITE_P(
    Draws, InterruptedSlowDownDelays,
    ::testing::Values(DrawnCase{"NoFive", {3, 1, 4, 2, 1, 2}, {175000, 218750, 273437, 341796, 427245, 534056}},
                      // 73827 shortened is 55370 and 62500 shortened 46875: both raised to the floor.
                      DrawnCase{"AllFives", {5, 5, 5, 5, 5, 5}, {175000, 131250, 98437, 73827, 62500, 62500}},
                      DrawnCase{
                          "UpFromTheFloor", {5, 5, 5, 5, 2, 5, 1}, {175000, 131250, 98437, 73827, 62500, 78125, 62500}},
                      // The first repeat's draw decides only the second repeat.
                      DrawnCase{"FirstDrawFive", {5, 1}, {175000, 131250}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InterruptedSlowDown, NextDelayShortensByTheFractionalQuarterAndHasAStrictFloor)
{
    struct Rule {
        std::int64_t delay, draw, next;
    };
    for (const Rule& r : std::vector<Rule>{
             {131250, 5, 98437}, // d - ceil(d/4), not d - floor(d/4)
             {98437, 5, 73827},
             {83333, 5, 62500}, // 62499 is below the floor
             {83336, 5, 62502}, // 62502 is not
             {62500, 5, 62500},
             {62500, 4, 78125},
             {218750, 1, 273437},
         }) {
        // Each row checks one step of the rule directly, without a stage.
        EXPECT_EQ(interruptedNextDelay(r.delay, r.draw), r.next) << r.delay << " draw " << r.draw;
    }
}

TEST(InterruptedSlowDown, EndsWithoutANoteWhenTheStopButtonIsDisabledAtTheEndOfARepeat)
{
    Stage stage;
    ScriptedRandom random({1, 1, 1});
    std::atomic<bool> stopEnabled{true};
    // The user disables the stop button while the second repeat plays.
    stage.player.setHook([&](std::size_t calls) {
        // Five calls into the second repeat the button is disabled; the process plays that repeat
        // to its end before it notices.
        if (calls == 8 * kCallsWithoutBass + 5)
            stopEnabled = false;
    });
    stage.play([&](Performer& p) { playInterruptedSlowDown(p, random, stopEnabled); });

    // Not raised: the stage did not have to stop it.
    EXPECT_FALSE(stage.stop.raised()); // it ended by itself
    const auto calls = stage.player.calls();
    EXPECT_EQ(calls.size(), 2 * 8 * kCallsWithoutBass); // whole repeats only, nothing after
    // Two repeats played, so two generators; no third repeat began.
    EXPECT_EQ(random.generatorsMade(), 2u);
}

class SlowAndRestartDelays : public ::testing::TestWithParam<DrawnCase> {};

TEST_P(SlowAndRestartDelays, FollowTheDraws)
{
    const auto& c = GetParam();
    Stage stage;
    ScriptedRandom random(c.draws);
    stage.stopAfterCalls(c.delays.size() * 8 * kCallsWithoutBass);
    stage.play([&](Performer& p) { playSlowAndRestart(p, random); });
    // Restarts shows a 5 returning to 175000 even from 175000 itself.
    EXPECT_EQ(repeatDelays(barsHeard(stage.player.calls(), false)), c.delays);
    EXPECT_EQ(random.generatorsMade(), c.delays.size());
}

INSTANTIATE_TEST_SUITE_P(
    Draws, SlowAndRestartDelays,
    ::testing::Values(DrawnCase{"NoFive",
                                {1, 2, 3, 4, 1, 2, 3, 4, 1},
                                {175000, 218750, 273437, 341796, 427245, 534056, 667570, 834462, 1043077}},
                      // Back to 175000 from any delay, also from 175000 itself.
                      DrawnCase{"Restarts", {5, 1, 1, 1, 5, 2}, {175000, 175000, 218750, 273437, 341796, 175000}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SlowAndRestart, NeverEndsByItself)
{
    Stage stage;
    // 40 draws, more than the 30 repeats played, so the draws never run out.
    std::deque<std::int64_t> draws(40, 1);
    ScriptedRandom random(draws);
    stage.stopAfterCalls(30 * 8 * kCallsWithoutBass);
    stage.play([&](Performer& p) { playSlowAndRestart(p, random); });
    // The stage had to stop it after 30 repeats.
    EXPECT_TRUE(stage.stop.raised());
    EXPECT_EQ(stage.player.count(), 30 * 8 * kCallsWithoutBass);
}

} // namespace
} // namespace lw::test
