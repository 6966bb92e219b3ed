#pragma once

#include "score/NotePlayer.h"

namespace lw {

// The window's note player, NotePlayer1 (a fixed member name, kept as given):
// set to instrument 1 (the piano) and sounding through whatever backend the
// window was given. Any thread.
class PianoMember final : public NotePlayer {
public:
    explicit PianoMember(NotePlayer& backend)
        : backend_(backend)
    {
    }

    int instrument() const { return instrument_; }
    void setInstrument(int instrument) { instrument_ = instrument; }

    void PlayNote(std::int64_t note, std::int64_t velocity) override { backend_.PlayNote(note, velocity); }
    void PlayNoteAt(std::int64_t note, std::int64_t velocity, double dueMicros) override
    {
        backend_.PlayNoteAt(note, velocity, dueMicros);
    }
    double toleratedLatenessMicros() const override { return backend_.toleratedLatenessMicros(); }
    double lookaheadMicros() const override { return backend_.lookaheadMicros(); }
    void withdrawAfter(double dueMicros) override { backend_.withdrawAfter(dueMicros); }
    void sweepEnded(double dueMicros) override { backend_.sweepEnded(dueMicros); }

private:
    NotePlayer& backend_;
    // Only the piano is realised by the backend; the setting is kept for what it says.
    int instrument_ = 1;
};

} // namespace lw
