// Every process, stopped in the middle of a bar on its real thread and started
// again, begins afresh: the D bar, 175000 microseconds, bass velocity 10.
#include "processes/BarByBarSlowDown.h"
#include "processes/DrawnSlowDowns.h"
#include "processes/ProcessThread.h"
#include "processes/RecordingAccompaniment.h"
#include "processes/SteadySlowDown.h"
#include "score/NoteLock.h"
#include "score/Performer.h"
#include "support/HeardRepeats.h"
#include "support/ScriptedRandom.h"
#include "support/TestClocks.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

namespace lw::test {
namespace {

// One process under test: its name is what a failing case prints, withBass picks how many calls a
// bar takes (kCallsWithBass or kCallsWithoutBass), and routine is what the thread runs, given the
// performer, the random source and the thread itself.
struct RestartCase {
    const char* name;
    bool withBass;
    std::function<void(Performer&, RandomSource&, ProcessThread&)> routine;
    friend void PrintTo(const RestartCase& c, std::ostream* os) { *os << c.name; }
};

// Handed to the interrupted process as its stop flag; nothing in this file writes it.
std::atomic<bool> gStopEnabled{true};

class RestartAfterStop : public ::testing::TestWithParam<RestartCase> {};

TEST_P(RestartAfterStop, BeginsAtTheDBarWithTheStartingDelayAndBass)
{
    const auto& c = GetParam();
    VirtualClock clock;
    RecordingNotePlayer player([&] { return clock.nowMicros(); });
    NoteLock notes([&] { return &player; }, clock);
    // Draws of 1 grow every delay; 5s from the second run on keep the
    // bar-by-bar process's first bar at the starting delay, where it shows.
    ScriptedRandom random(std::deque<std::int64_t>(40, 1));
    SlowDownSlow thread("process");
    std::atomic<std::size_t> stopAt{0};
    // The player hands the hook its call count; when that count equals stopAt the thread is
    // stopped from inside the playing, so the cut falls exactly where the count says, mid-bar if
    // need be.
    player.setHook([&](std::size_t calls) {
        if (calls == stopAt)
            thread.Stop();
    });
    std::function<void(Performer&, RandomSource&, ProcessThread&)> routine = c.routine;
    // The run lambda reads routine and source through references, so pointing source at another
    // random before the second Start changes what that run draws without attaching the run again.
    RandomSource* source = &random;
    thread.attachRun([&](ProcessRun& run) {
        Performer p(notes, run.stop, clock);
        routine(p, *source, run.thread);
    });

    const std::size_t barCalls = c.withBass ? kCallsWithBass : kCallsWithoutBass;
    // Well into the second repeat, in the middle of a bar.
    stopAt = 8 * barCalls + 2 * barCalls + 17;
    thread.Start();
    ASSERT_TRUE(eventually([&] { return !thread.isRunning(); }));
    // Exactly stopAt calls shows that no note was made after the hook stopped the thread.
    ASSERT_EQ(player.count(), stopAt.load());

    ScriptedRandom fives(std::deque<std::int64_t>(40, 5));
    source = &fives;
    // Clearing the recording lets the second run's calls count from zero, so stopping at barCalls
    // keeps exactly one bar.
    player.clear();
    stopAt = barCalls;
    thread.Start();
    ASSERT_TRUE(eventually([&] { return !thread.isRunning(); }));
    // Whatever the first run had reached, the one bar heard must be the D bar (left lower note 38)
    // at the 175000 delay, and with bass at velocity 10.
    const auto bars = barsHeard(player.calls(), c.withBass);
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_EQ(bars[0].leftLower, 38);
    EXPECT_EQ(bars[0].delay, 175000);
    if (c.withBass) {
        EXPECT_EQ(bars[0].bassVelocity, 10);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Processes, RestartAfterStop,
    ::testing::Values(
        RestartCase{"Slow", true,
                    [](Performer& p, RandomSource&, ProcessThread&) { playSteadySlowDown(p, kSlowRate); }},
        RestartCase{"Medium", true,
                    [](Performer& p, RandomSource&, ProcessThread&) { playSteadySlowDown(p, kMediumRate); }},
        RestartCase{"Fast", true,
                    [](Performer& p, RandomSource&, ProcessThread&) { playSteadySlowDown(p, kFastRate); }},
        RestartCase{"Interrupted", false,
                    [](Performer& p, RandomSource& r, ProcessThread&) { playInterruptedSlowDown(p, r, gStopEnabled); }},
        RestartCase{"SlowAndRestart", false,
                    [](Performer& p, RandomSource& r, ProcessThread&) { playSlowAndRestart(p, r); }},
        RestartCase{"BarByBar", true,
                    [](Performer& p, RandomSource& r, ProcessThread&) { playBarByBarSlowDown(p, r); }},
        RestartCase{"AlongRecording", true,
                    [](Performer& p, RandomSource&, ProcessThread& self) {
                        // The recording check always answers true, so this process plays until the
                        // hook stops it.
                        playAlongRecording(
                            p, [] { return true; }, self);
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace lw::test
