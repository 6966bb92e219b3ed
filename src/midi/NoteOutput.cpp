#include "midi/NoteOutput.h"

#include "midi/MidiOutOptions.h"

#include <cstdio>

namespace lw::midi {

NoteOutput::NoteOutput(NotePlayer& piano, Clock& pianoClock, double pianoLatencySeconds, const MidiOutOptions& request,
                       std::function<void(const std::string&)> say)
    : pianoClock_(pianoClock)
{
    if (request.enabled) {
        JackMidiOut::Options options;
        options.channel = request.channel;
        options.programChangeOnConnect = request.programChange;
        options.connectTo = request.port;
        // Heard alone, the output's server keeps the music's time; with the
        // piano too, the piano's clock does.
        options.serverPacesMusic = !request.keepPiano;
        // Sounding beside the piano, the MIDI notes are placed as long after
        // their due time as the piano's (the piano's sound server adds its
        // buffer on top, which the program cannot see); alone, two periods.
        if (request.keepPiano)
            options.latencySeconds = pianoLatencySeconds;
        // The music runs as far ahead for it as for the piano.
        if (piano.lookaheadMicros() > 0)
            options.lookaheadSeconds = piano.lookaheadMicros() * 1e-6;
        auto opened = JackMidiOut::open(options);
        midi_ = std::move(opened.out);
        if (midi_ && midi_->serverPacesMusic())
            serverClock_ = std::make_unique<ServerClock>(*midi_);
        if (!opened.problem.empty() && say)
            say(opened.problem);
    }
    say_ = say;
    routing_ = std::make_unique<NoteRouting>(piano, pianoClock, midi_.get(), request.keepPiano, std::move(say));
}

NoteOutput::~NoteOutput()
{
    routing_.reset();
    serverClock_.reset();
    // Waits for the last period, and for the server's answer to the close,
    // each a bounded time.
    if (midi_ && !midi_->finish() && say_)
        say_("the JACK server did not answer as the MIDI output closed (is it stopped?); ending without it");
    midi_.reset();
}

} // namespace lw::midi
