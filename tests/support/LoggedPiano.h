#pragma once

#include "score/NotePlayer.h"
#include "support/RecordingNotePlayer.h"

namespace lw::test {

// Every note goes to the player behind it (the real piano, a MIDI output)
// and into the log; the end of a sweep is passed on too.
class LoggedPiano final : public NotePlayer {
public:
    LoggedPiano(NotePlayer& piano, RecordingNotePlayer& log)
        : piano_(piano)
        , log_(log)
    {
    }
    void PlayNote(std::int64_t note, std::int64_t velocity) override
    {
        log_.PlayNote(note, velocity);
        piano_.PlayNote(note, velocity);
    }
    void PlayNoteAt(std::int64_t note, std::int64_t velocity, double dueMicros) override
    {
        log_.PlayNoteAt(note, velocity, dueMicros);
        piano_.PlayNoteAt(note, velocity, dueMicros);
    }
    double toleratedLatenessMicros() const override { return piano_.toleratedLatenessMicros(); }
    double lookaheadMicros() const override { return piano_.lookaheadMicros(); }
    void withdrawAfter(double dueMicros) override { piano_.withdrawAfter(dueMicros); }
    void sweepEnded(double dueMicros) override { piano_.sweepEnded(dueMicros); }

private:
    NotePlayer& piano_;
    RecordingNotePlayer& log_;
};

} // namespace lw::test
