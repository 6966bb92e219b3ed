// Two sweeps at once: the stop handler's (main thread) and a process's own
// (its thread), as when stop is pressed just as the accompanied process finds
// its recording over. They share note_off, so only the note lock keeps them
// whole.
#include "score/Clock.h"
#include "score/Module1.h"
#include "score/NoteLock.h"
#include "score/ProcessStopped.h"
#include "score/StopSignal.h"
#include "support/RecordingNotePlayer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace lw::test {
namespace {

// Two runs of 0..127, each from one thread: the sweeps did not interleave.
void expectTwoWholeSweeps(const std::vector<NoteCall>& calls, int round)
{
    ASSERT_EQ(calls.size(), 256u) << "round " << round;
    for (std::size_t sweep = 0; sweep < 2; ++sweep) {
        const auto thread = calls[sweep * 128].thread;
        for (std::size_t i = 0; i < 128; ++i) {
            const NoteCall& c = calls[sweep * 128 + i];
            ASSERT_EQ(c.note, static_cast<std::int64_t>(i)) << "round " << round << " sweep " << sweep;
            ASSERT_EQ(c.velocity, 0);
            ASSERT_EQ(c.thread, thread) << "round " << round << ": another thread's release inside a sweep";
        }
    }
    EXPECT_NE(calls[0].thread, calls[128].thread);
}

TEST(SweepRace, TheStopHandlersSweepAndAProcessSweepNeverInterleave)
{
    RecordingNotePlayer player;
    SteadyClock clock;
    NoteLock notes([&] { return &player; }, clock);
    for (int round = 0; round < 100; ++round) {
        player.clear();
        StopSignal stop;
        std::atomic<int> ready{0};
        std::thread process([&] {
            ++ready;
            while (ready.load() < 2) {}
            notes.allNotesOff(stop, clock.nowMicros());
        });
        ++ready;
        while (ready.load() < 2) {}
        // The handler's form without raising the process's stop, so that both
        // sweeps run whole whoever takes the lock first.
        notes.allNotesOffThen([] {});
        process.join();
        const auto calls = player.calls();
        expectTwoWholeSweeps(calls, round);
        EXPECT_EQ(Module1::note_off.load(), 128) << "round " << round;
    }
}

TEST(SweepRace, AProcessSweepStoppedByTheHandlerEndsAtOnceOrRunsWholeFirst)
{
    RecordingNotePlayer player;
    SteadyClock clock;
    NoteLock notes([&] { return &player; }, clock);
    for (int round = 0; round < 100; ++round) {
        player.clear();
        StopSignal stop;
        std::atomic<int> ready{0};
        std::thread process([&] {
            ++ready;
            while (ready.load() < 2) {}
            try {
                notes.allNotesOff(stop, clock.nowMicros());
            } catch (const ProcessStopped&) {
            }
        });
        ++ready;
        while (ready.load() < 2) {}
        notes.allNotesOffThen([&] { stop.raise(); });
        process.join();
        const auto calls = player.calls();
        // Either the process swept whole before the handler, or it made no
        // release at all after the handler's sweep: the handler's is last.
        ASSERT_TRUE(calls.size() == 128u || calls.size() == 256u) << "round " << round << ": " << calls.size();
        const auto mainThread = std::this_thread::get_id();
        for (std::size_t i = 0; i < 128; ++i) {
            const NoteCall& c = calls[calls.size() - 128 + i];
            ASSERT_EQ(c.note, static_cast<std::int64_t>(i)) << "round " << round;
            ASSERT_EQ(c.thread, mainThread) << "round " << round;
        }
        EXPECT_EQ(Module1::note_off.load(), 128);
    }
}

} // namespace
} // namespace lw::test
