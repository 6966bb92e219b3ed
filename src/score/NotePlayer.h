#pragma once

#include <cstdint>

namespace lw {

// The one call that every sound of the section goes through: a velocity of 1
// to 127 sounds the note, 0 releases it. Implementations accept calls from any
// thread and apply them in the order they are made.
//
// Thread tags: score/ThreadTags.h.
//
// A call made by the music carries the moment it was due, on the clock that
// paces the music (Clock::nowMicros), not the moment its thread got to run.
// The music is known ahead of time, so it makes its calls ahead of their due
// time (lookaheadMicros); the player places each at its due time, and a
// thread that wakes late within the lookahead changes nothing that is heard.
// A press is not known ahead: a stop takes back what was called ahead for
// after its moment (withdrawAfter), then releases every note.
class NotePlayer {
public:
    virtual ~NotePlayer() = default;

    // [any] A call due now, on the player's own idea of now.
    virtual void PlayNote(std::int64_t note, std::int64_t velocity) = 0;
    // [any] A call due at `dueMicros`. Callers stamp their calls in
    // time order; a stamp earlier than one already taken counts as that one.
    virtual void PlayNoteAt(std::int64_t note, std::int64_t velocity, double dueMicros) = 0;

    // [any] How far behind its due time a call may be made and still sound
    // in its place. A thread that falls further behind than this stops
    // stamping the past and plays on from now. Zero for a player that sounds
    // every call at once.
    virtual double toleratedLatenessMicros() const { return 0.0; }

    // [any] How long before its due time the music should make each call,
    // so that it reaches the output before it is due. Zero for a player that
    // takes every call as it comes.
    virtual double lookaheadMicros() const { return 0.0; }

    // [any], with the note lock held: calls already made that are due after
    // `dueMicros` are taken back and never sound; later calls may be due
    // from `dueMicros` on again. A player that sounds each call at once has
    // nothing to take back.
    virtual void withdrawAfter(double /*dueMicros*/) {}

    // [any], with the note lock held. A whole all-notes-off sweep (the
    // 128 releases) has just been made, stamped `dueMicros`. A player that
    // feeds another instrument follows it with that instrument's own
    // silencing; the built-in piano has nothing to add.
    virtual void sweepEnded(double /*dueMicros*/) {}
};

// Swallows every call: the backend of a window that has no sound to make.
class SilentNotePlayer final : public NotePlayer {
public:
    void PlayNote(std::int64_t, std::int64_t) override {}
    void PlayNoteAt(std::int64_t, std::int64_t, double) override {}
};

} // namespace lw
