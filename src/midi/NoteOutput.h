#pragma once

#include "midi/JackMidiOut.h"
#include "midi/NoteRouting.h"
#include "midi/ServerClock.h"
#include "score/Clock.h"

#include <functional>
#include <memory>
#include <string>

namespace lw {
struct MidiOutOptions;
} // namespace lw

namespace lw::midi {

// Where a front end's notes go, as the command line chose: the built-in
// piano, or the JACK MIDI output (with the piano too under --piano, and the
// piano alone when there is no server or once it has gone away).
class NoteOutput {
public:
    // [main] Opens the JACK output when `request.enabled`; each problem
    // (no server, a port that matches nothing) is said once through `say`.
    // `piano` plays on `pianoClock`, `pianoLatencySeconds` after each due
    // time; both outlive the output.
    NoteOutput(NotePlayer& piano, Clock& pianoClock, double pianoLatencySeconds, const MidiOutOptions& request,
               std::function<void(const std::string&)> say);
    // [main] After the last note call. Lets the last period out, then
    // closes the client; says so when the server does not answer.
    ~NoteOutput();

    NoteOutput(const NoteOutput&) = delete;
    NoteOutput& operator=(const NoteOutput&) = delete;

    // [any] The player to give the music.
    NotePlayer& player() { return *routing_; }
    // [any] The notes go to a JACK output.
    bool toMidi() const { return routing_->toMidi(); }
    // [any] How long after its due time a note goes out to JACK (0
    // without a JACK output).
    double midiLatencySeconds() const { return midi_ ? midi_->latencySeconds() : 0.0; }
    // [any] (the signal watcher), when the program ends without the main
    // thread: the MIDI output's ending goes out now (bounded).
    void endNow() noexcept
    {
        if (midi_ && !midi_->serverLost())
            midi_->endNow();
    }
    // [main], once, for the music and its note lock: the JACK server's
    // time when the MIDI output is heard alone, else the piano's clock.
    Clock& clock() { return serverClock_ ? static_cast<Clock&>(*serverClock_) : pianoClock_; }

private:
    Clock& pianoClock_;
    std::unique_ptr<JackMidiOut> midi_;
    std::unique_ptr<ServerClock> serverClock_;
    std::unique_ptr<NoteRouting> routing_;
    std::function<void(const std::string&)> say_;
};

} // namespace lw::midi
