#pragma once

#include "score/Clock.h"
#include "score/NotePlayer.h"

#include <atomic>
#include <functional>
#include <string>

namespace lw::midi {

class JackMidiOut;

// Where the window's notes go: to the JACK MIDI output when there is one,
// to the built-in piano when there is none, when the piano is asked for as
// well, or once the JACK server has gone away while playing.
//
// The music keeps the JACK server's time when the MIDI output is heard alone,
// and the piano's clock otherwise. A call for an output on another clock is
// moved onto it: as far from that clock's now as it is from the music's.
class NoteRouting final : public NotePlayer {
public:
    // [main] `midi` may be null; it, the piano and the piano's clock
    // outlive the routing. `say` is given the one line telling the user the
    // server has gone (called once, on the thread of the note call that
    // finds it gone).
    NoteRouting(NotePlayer& piano, Clock& pianoClock, JackMidiOut* midi, bool pianoToo,
                std::function<void(const std::string&)> say);

    // [any]
    void PlayNote(std::int64_t note, std::int64_t velocity) override;
    void PlayNoteAt(std::int64_t note, std::int64_t velocity, double dueMicros) override;
    double toleratedLatenessMicros() const override;
    double lookaheadMicros() const override;
    void withdrawAfter(double dueMicros) override;
    void sweepEnded(double dueMicros) override;

    // [any] The notes go to the JACK output.
    bool toMidi() const noexcept;
    // [any] The notes go to the built-in piano.
    bool toPiano() const noexcept { return pianoToo_ || !toMidi(); }

private:
    // A due time moved onto the piano's clock, and onto the MIDI output's.
    double pianoDue(double dueMicros) const;
    double midiDue(double dueMicros) const;
    // Notices a lost server once and says so.
    bool midiAlive() const noexcept;

    NotePlayer& piano_;
    Clock& pianoClock_;
    JackMidiOut* midi_;
    bool pianoToo_;
    std::function<void(const std::string&)> say_;
    mutable std::atomic<bool> lostTold_{false};
};

} // namespace lw::midi
