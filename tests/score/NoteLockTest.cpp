/*
 * Exercises the note lock's path to a player that records each call. The lock offers four
 * operations: allNotesOff, a sweep of 128 velocity-zero releases that takes a stop signal and a
 * due time; allNotesOffThen, the stop handler's form, which runs a callback once its sweep is
 * done; processNote, which sends one note; and a sweep-end marker the player receives only after a
 * whole sweep. Each release passes one yield point on the StopSignal, so a raised stop ends a
 * process's sweep where it stands. Module1::note_off tracks the note being released and is shared
 * by every sweep.
 */
#include "score/NoteLock.h"
#include "score/Module1.h"
#include "score/ProcessStopped.h"
#include "score/StopSignal.h"
#include "support/RecordingNotePlayer.h"
#include "support/TestClocks.h"

#include <gtest/gtest.h>

namespace lw::test {
namespace {

// Builds the expected sweep: the pairs (0, 0) to (127, 0), in that order.
Notes sweepNotes()
{
    Notes expected;
    for (std::int64_t n = 0; n < 128; ++n)
        expected.emplace_back(n, 0);
    return expected;
}

TEST(AllNotesOff, ReleasesEveryNoteInOrderCountedByNoteOffAndStartsAgainFromZero)
{
    RecordingNotePlayer player;
    VirtualClock clock;
    NoteLock notes([&] { return &player; }, clock);
    // The counter names the note being released.
    player.setHook([&](std::size_t) { EXPECT_EQ(player.calls().back().note, Module1::note_off.load()); });
    // Two sweeps in a row show the counter starts again from zero and ends at 128 both times.
    for (int sweep = 0; sweep < 2; ++sweep) {
        SCOPED_TRACE(sweep);
        player.clear();
        StopSignal stop;
        // The second argument is the due time in microseconds; zero is enough when only order and
        // count are checked.
        notes.allNotesOff(stop, 0);
        EXPECT_EQ(notesOf(player.calls()), sweepNotes());
        // One yield point per release: 128 releases give 128.
        EXPECT_EQ(stop.yieldPointsPassed(), 128u);
        EXPECT_EQ(Module1::note_off, 128);
    }
}

TEST(AllNotesOff, AProcessSweepStopsReleasingOnceItsStopIsRaised)
{
    RecordingNotePlayer player;
    VirtualClock clock;
    NoteLock notes([&] { return &player; }, clock);
    StopSignal stop;
    // The hook raises the stop on the tenth call, so the next yield point throws and exactly 10
    // releases reach the player.
    player.setHook([&](std::size_t calls) {
        if (calls == 10)
            stop.raise();
    });
    EXPECT_THROW(notes.allNotesOff(stop, 0), ProcessStopped);
    EXPECT_EQ(player.count(), 10u);
}

// The callback runs after all 128 releases under the lock; a process note that follows sees the
// raised stop, throws and adds no call.
TEST(AllNotesOff, StopHandlerFormRaisesTheStopsAfterTheSweepUnderTheLock)
{
    RecordingNotePlayer player;
    VirtualClock clock;
    NoteLock notes([&] { return &player; }, clock);
    StopSignal stop;
    std::size_t callsWhenRaised = 0;
    notes.allNotesOffThen([&] {
        callsWhenRaised = player.count();
        stop.raise();
    });
    EXPECT_EQ(callsWhenRaised, 128u);
    EXPECT_THROW(notes.processNote(stop, 60, 110, 0), ProcessStopped);
    EXPECT_EQ(player.count(), 128u);
}

TEST(AllNotesOff, TheEndOfAWholeSweepReachesThePlayerAfterItsReleasesAndOnlyThen)
{
    RecordingNotePlayer player;
    VirtualClock clock;
    NoteLock notes([&] { return &player; }, clock);
    StopSignal stop;
    // A whole process sweep due at 5000 µs yields an end marker with 128 calls before it and that
    // same due time; the handler form's marker follows 256 calls and carries its last release's
    // due time.
    notes.allNotesOff(stop, 5000.0);
    notes.allNotesOffThen([] {});
    ASSERT_EQ(player.sweepEnds().size(), 2u);
    EXPECT_EQ(player.sweepEnds()[0].callsBefore, 128u);
    EXPECT_EQ(player.sweepEnds()[0].dueMicros, 5000.0);
    EXPECT_EQ(player.sweepEnds()[1].callsBefore, 256u);
    EXPECT_EQ(player.sweepEnds()[1].dueMicros, player.calls().back().dueMicros);

    // A process's sweep cut short by its stop has not silenced everything.
    StopSignal stopped;
    // Raising at call 266, ten releases into a third sweep, cuts that sweep short, so no third end
    // marker is recorded.
    player.setHook([&](std::size_t made) {
        if (made == 256 + 10)
            stopped.raise();
    });
    EXPECT_THROW(notes.allNotesOff(stopped, 0), ProcessStopped);
    EXPECT_EQ(player.sweepEnds().size(), 2u);
}

TEST(ProcessNote, IsMadeUntilTheStopIsRaisedAndNeverAfter)
{
    RecordingNotePlayer player;
    VirtualClock clock;
    NoteLock notes([&] { return &player; }, clock);
    StopSignal stop;
    // A velocity of zero is a release; it is sent even though note 14 never sounded.
    notes.processNote(stop, 14, 0, 0); // a release of a note not sounding goes out like any other
    notes.processNote(stop, 26, 10, 0);
    stop.raise();
    EXPECT_THROW(notes.processNote(stop, 38, 110, 0), ProcessStopped);
    EXPECT_EQ(notesOf(player.calls()), (Notes{{14, 0}, {26, 10}}));
}

TEST(ProcessNote, EndsTheProcessWhenThePlayerCannotBeReached)
{
    VirtualClock clock;
    // A player getter returning null makes processNote throw ProcessStopped.
    NoteLock notes([] { return nullptr; }, clock);
    StopSignal stop;
    EXPECT_THROW(notes.processNote(stop, 60, 110, 0), ProcessStopped);
    notes.allNotesOffThen([] {}); // nothing to silence, nothing to crash
    // The counter still ends at 128 although no release had a player to reach.
    EXPECT_EQ(Module1::note_off, 128);
}

} // namespace
} // namespace lw::test
