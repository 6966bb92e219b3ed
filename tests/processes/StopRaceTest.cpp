// The stop sequence against a process that plays as fast as it can, on real
// threads: after the sweep the player hears nothing more from the process.
#include "processes/ProcessThread.h"
#include "score/Clock.h"
#include "score/NoteLock.h"
#include "score/Performer.h"
#include "score/StopSignal.h"
#include "support/RecordingNotePlayer.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

namespace lw::test {
namespace {

TEST(StopSequence, TheSweepsReleasesAreTheLastCallsTheProcessesNeverSoundAfter)
{
    RecordingNotePlayer player;
    SteadyClock clock;
    NoteLock notes([&] { return &player; }, clock);
    SlowDownSlow hammering("SlowDownSlowThread");
    SlowDownFast idle("SlowDownFastThread");
    std::atomic<std::size_t> madeByRun{0};
    hammering.attachRun([&](ProcessRun& run) {
        Performer p(notes, run.stop, clock);
        for (;;) { // no yield point at all: only the note lock can stop it
            p.sound(60, 110);
            p.release(60);
            madeByRun += 2;
        }
    });

    constexpr int kRounds = 200;
    for (int round = 0; round < kRounds; ++round) {
        player.clear();
        madeByRun = 0;
        hammering.Start();
        ASSERT_TRUE(eventually([&] { return madeByRun > static_cast<std::size_t>(round % 7); }));
        const auto mainThread = std::this_thread::get_id();
        notes.allNotesOffThen([&] {
            hammering.Stop();
            idle.Stop();
        });
        ASSERT_TRUE(eventually([&] { return !hammering.isRunning(); }));

        const auto calls = player.calls();
        ASSERT_GE(calls.size(), 128u);
        for (std::size_t i = 0; i < 128; ++i) {
            const auto& c = calls[calls.size() - 128 + i];
            ASSERT_EQ(c.note, static_cast<std::int64_t>(i)) << "round " << round;
            ASSERT_EQ(c.velocity, 0);
            ASSERT_EQ(c.thread, mainThread);
        }
    }
}

} // namespace
} // namespace lw::test
