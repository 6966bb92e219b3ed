#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

namespace lw {

class Clock;
class NotePlayer;
class StopSignal;

// The one lock that every note call goes through, from any thread. It gives
// the player one call at a time, keeps two all-notes-off sweeps from
// interleaving on the shared counter, and orders a stop against the calls of
// the process it stops: a process checks its stop under this lock right
// before each call, and the stop handler raises the stops while still holding
// the lock it swept with, so the sweep's releases are the last calls.
class NoteLock {
public:
    // Reaches the player at each call; nullptr when it cannot be reached.
    using PlayerLookup = std::function<NotePlayer*()>;

    // `clock` paces the music; the stop handler's sweep is stamped with its
    // now, which is never earlier than the due time of a call already made.
    NoteLock(PlayerLookup lookup, Clock& clock);

    NoteLock(const NoteLock&) = delete;
    NoteLock& operator=(const NoteLock&) = delete;

    // [music] One note call due at `dueMicros`, made only if
    // `stop` has not been raised. Throws ProcessStopped instead of calling
    // once it has, or when the player cannot be reached (the process then
    // ends, its notes as they are).
    void processNote(const StopSignal& stop, std::int64_t note, std::int64_t velocity, double dueMicros);

    // [music] The all-notes-off sweep. Releases note 0 to 127 in
    // order, counted by Module1::note_off, with a yield point of `stop` after
    // each release; the lock is held for all 128. Each release is a note call
    // of the process like any other: none is made once `stop` is raised.
    // Every release is stamped `dueMicros`.
    void allNotesOff(StopSignal& stop, double dueMicros);

    // The stop handler's form: the calls made ahead for after now are taken
    // back, then the sweep, then `raiseStops` before the lock is let go, so
    // that no stopped process can sound a note after the sweep. Any thread;
    // the releases are stamped with the clock's now: every note due before
    // the press sounds, then the releases.
    void allNotesOffThen(const std::function<void()>& raiseStops);

    // [any] What the player reached now tolerates (0 when none).
    double toleratedLatenessMicros() const;
    // [any] How far ahead the player reached now wants its calls (0 when none).
    double lookaheadMicros() const;

private:
    // `stop` is null for the stop handler's own sweep.
    void sweepHeld(StopSignal* stop, double dueMicros);

    std::mutex mutex_;
    PlayerLookup lookup_;
    Clock& clock_;
};

} // namespace lw
