#pragma once

#include <string>

namespace lw {

// Sending the notes to a MIDI port beside (or instead of) the built-in piano.
struct MidiOutOptions {
    bool enabled = false;      // --midi-out
    std::string port;          // --midi-out PORT; empty: left unconnected, for a patchbay
    int channel = 1;           // --midi-channel N, 1..16
    bool programChange = true; // off with --no-program-change
    bool keepPiano = false;    // --piano: the built-in piano sounds as well
};

} // namespace lw
