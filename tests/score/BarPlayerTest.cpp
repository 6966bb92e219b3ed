/*
 * Tests playBar and playRepeat on a Stage whose virtual clock moves only through the performer's
 * waits, so each call's time tells which step of the bar made it. One bar is checked step by step,
 * and parameterized cases check each group's opening and closing notes and that nothing is left
 * sounding. The playRepeat tests record the before-bar and after-bar actions with the yield count
 * each one sees. They also check that each bar carries the settings returned for it and that the
 * two bars of a group sound alike.
 */
#include "score/BarPlayer.h"
#include "support/Stage.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace lw::test {
namespace {

// A round delay, so a call's time divided by it gives the step that made the call.
constexpr std::int64_t kDelay = 1000;

TEST(BarPlayer, DBarWithBassPairSoundsItsStepsInOrderAtTheirTimes)
{
    Stage stage;
    // Bass velocity 20 goes to the upper bass note 26, and 20 − 10 = 10 goes to the lower note 14.
    playBar(stage.performer, ChordGroup::D, Voicing::WithBassPair, 20, kDelay);

    // Step by step: what is played at each multiple of the delay.
    const std::vector<Notes> expectedSteps{
        {{14, 10}, {26, 20}, {38, 110}, {50, 110}, {62, 110}, {65, 110}},
        {{62, 0}, {65, 0}, {62, 110}, {67, 110}},
        {{62, 0}, {67, 0}, {62, 110}, {69, 110}},
        {{62, 0}, {69, 0}, {62, 110}, {67, 110}},
        {{62, 0}, {67, 0}, {62, 110}, {65, 110}},
        {{62, 0}, {65, 0}, {62, 110}, {67, 110}},
        {{62, 0}, {67, 0}, {62, 110}, {69, 110}},
        {{62, 0}, {69, 0}},
        {{38, 0}, {50, 0}, {14, 0}, {26, 0}},
    };
    std::vector<Notes> heardSteps(expectedSteps.size());
    for (const auto& call : stage.player.calls()) {
        // Integer division: a call at 3000 falls in step 3, and the closing releases at 8000 land
        // in step 8, the ninth slot.
        const auto step = static_cast<std::size_t>(call.timeMicros / kDelay);
        ASSERT_LT(step, heardSteps.size());
        heardSteps[step].emplace_back(call.note, call.velocity);
    }
    EXPECT_EQ(heardSteps, expectedSteps);
    // The final releases follow the eighth wait with no wait after them, so the bar ends exactly
    // at 8 × kDelay.
    EXPECT_EQ(stage.clock.passes(), 8u);
    EXPECT_EQ(stage.clock.nowMicros(), 8 * kDelay);
}

// One group and voicing with the first and last calls its bar must make; bassVelocity is the value
// passed to playBar.
struct OpeningAndClosing {
    const char* name;
    ChordGroup group;
    Voicing voicing;
    std::int64_t bassVelocity;
    Notes opening; // notes and velocities struck before the first wait
    Notes closing; // the releases after the rest step
    friend void PrintTo(const OpeningAndClosing& c, std::ostream* os) { *os << c.name; }
};

class BarOpeningsAndClosings : public ::testing::TestWithParam<OpeningAndClosing> {};

TEST_P(BarOpeningsAndClosings, MatchTheSection)
{
    const auto& c = GetParam();
    Stage stage;
    playBar(stage.performer, c.group, c.voicing, c.bassVelocity, kDelay);
    const auto calls = stage.player.calls();
    // Both bass voicings, plain and bar-by-bar, make kCallsWithBass calls.
    const bool bass = c.voicing != Voicing::WithoutBassPair;

    ASSERT_EQ(calls.size(), bass ? kCallsWithBass : kCallsWithoutBass);
    const Notes all = notesOf(calls);
    EXPECT_EQ(Notes(all.begin(), all.begin() + c.opening.size()), c.opening);
    // Without the bass pair, the last four calls reach back into the final right-hand releases (62
    // and 70 for B flat), ahead of the left-hand pair.
    EXPECT_EQ(Notes(all.end() - c.closing.size(), all.end()), c.closing);
    // Every note struck in the bar is released by its end.
    std::map<std::int64_t, int> sounding;
    // The last call for each note wins, so a note counts as sounding only if its final call struck
    // it.
    for (const auto& [note, velocity] : all)
        sounding[note] = velocity > 0 ? 1 : 0;
    for (const auto& [note, on] : sounding)
        EXPECT_EQ(on, 0) << "note " << note << " left sounding";
}

INSTANTIATE_TEST_SUITE_P(
    Section, BarOpeningsAndClosings,
    ::testing::Values(OpeningAndClosing{"BFlatWithBass",
                                        ChordGroup::BFlat,
                                        Voicing::WithBassPair,
                                        30,
                                        {{10, 20}, {22, 30}, {34, 110}, {46, 110}, {62, 110}, {65, 110}},
                                        {{34, 0}, {46, 0}, {10, 0}, {22, 0}}},
                      OpeningAndClosing{"BFlatWithoutBass",
                                        ChordGroup::BFlat,
                                        Voicing::WithoutBassPair,
                                        0,
                                        {{34, 110}, {46, 110}, {62, 110}, {65, 110}},
                                        {{62, 0}, {70, 0}, {34, 0}, {46, 0}}},
                      OpeningAndClosing{"AWithBass",
                                        ChordGroup::A,
                                        Voicing::WithBassPair,
                                        30,
                                        {{21, 20}, {33, 30}, {45, 110}, {57, 110}, {60, 110}, {64, 110}},
                                        {{45, 0}, {57, 0}, {21, 0}, {33, 0}}},
                      OpeningAndClosing{"AWithoutBass",
                                        ChordGroup::A,
                                        Voicing::WithoutBassPair,
                                        0,
                                        {{45, 110}, {57, 110}, {60, 110}, {64, 110}},
                                        {{60, 0}, {69, 0}, {45, 0}, {57, 0}}},
                      // At bass velocity 10 the lower bass note goes out as a release.
                      OpeningAndClosing{"FAtBassVelocity10",
                                        ChordGroup::F,
                                        Voicing::WithBassPair,
                                        10,
                                        {{17, 0}, {29, 10}, {41, 110}, {53, 110}, {60, 110}, {65, 110}},
                                        {{41, 0}, {53, 0}, {17, 0}, {29, 0}}},
                      // The bar-by-bar form lets the F bass pair go upper note first...
                      OpeningAndClosing{"FBarByBar",
                                        ChordGroup::F,
                                        Voicing::WithBassPairBarByBar,
                                        40,
                                        {{17, 30}, {29, 40}},
                                        {{41, 0}, {53, 0}, {29, 0}, {17, 0}}},
                      // ...and every other group lower note first.
                      OpeningAndClosing{"DBarByBar",
                                        ChordGroup::D,
                                        Voicing::WithBassPairBarByBar,
                                        40,
                                        {{14, 30}, {26, 40}},
                                        {{38, 0}, {50, 0}, {14, 0}, {26, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlayRepeat, PlaysTheEightBarsWithTheSettingsGivenBeforeEachAndYieldsAfterEach)
{
    Stage stage;
    std::vector<std::string> events;
    RepeatActions actions;
    actions.beforeBar = [&](ChordGroup group, int index) {
        events.push_back("before " + std::to_string(index));
        // The group passed in must be the section's bar at that index.
        EXPECT_EQ(group, kSectionBars[index]);
        // Per-index settings make each bar's delay (1000, 2000, …) and bass velocity (10, 11, …)
        // show which call supplied them.
        return BarSettings{1000 * (index + 1), 10 + index};
    };
    actions.afterBar = [&](ChordGroup, int index) {
        events.push_back("after " + std::to_string(index) + " yields " +
                         std::to_string(stage.stop.yieldPointsPassed()));
    };
    actions.afterRepeat = [&] { events.push_back("repeat yields " + std::to_string(stage.stop.yieldPointsPassed())); };

    playRepeat(stage.performer, Voicing::WithBassPair, actions);

    // One yield per wait with time left (8 a bar) plus one after every bar and
    // one after the repeat.
    EXPECT_EQ(stage.stop.yieldPointsPassed(), 64u + 8u + 1u);
    EXPECT_EQ(events.front(), "before 0");
    EXPECT_EQ(events[1], "after 0 yields 8"); // the bar's yield comes after the action
    // Worked: 8 yields in bar 0, plus 1 after it, plus 8 in bar 1 gives 17 when bar 1's action
    // runs.
    EXPECT_EQ(events[3], "after 1 yields 17");
    // Worked: 64 waits plus 8 bar yields gives 72.
    EXPECT_EQ(events.back(), "repeat yields 72"); // after the eighth bar's yield, before the repeat's

    const auto calls = stage.player.calls();
    ASSERT_EQ(calls.size(), 8 * kCallsWithBass);
    const auto bars = splitBars(calls, kCallsWithBass);
    // Two bars each of D (38), F (41), B flat (34) and A (45), matching the left lower notes in
    // the openings above.
    const std::int64_t leftLower[] = {38, 38, 41, 41, 34, 34, 45, 45};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        // Calls[2] is the left lower note; calls[1] is the upper bass note, which takes the bar's
        // bass velocity unchanged.
        EXPECT_EQ(bars[i].calls[2].note, leftLower[i]);
        EXPECT_EQ(bars[i].calls[1].velocity, 10 + i);
        EXPECT_EQ(bars[i].delay(6), 1000 * (i + 1));
    }
    // Exactly the 64 waits pass time; the yields do not.
    EXPECT_EQ(stage.clock.passes(), 64u);
}

TEST(PlayRepeat, TwoBarsOfOneGroupAreIdentical)
{
    Stage stage;
    RepeatActions actions;
    // The same settings for every bar, so any difference between bars could come only from the
    // group.
    actions.beforeBar = [](ChordGroup, int) { return BarSettings{500, 50}; };
    playRepeat(stage.performer, Voicing::WithoutBassPair, actions);
    const auto bars = splitBars(stage.player.calls(), kCallsWithoutBass);
    ASSERT_EQ(bars.size(), 8u);
    // Bars come in pairs per group, at indices 2g and 2g + 1.
    for (int g = 0; g < 4; ++g)
        EXPECT_EQ(notesOf(bars[2 * g].calls), notesOf(bars[2 * g + 1].calls));
}

} // namespace
} // namespace lw::test
