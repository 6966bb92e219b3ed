#pragma once

#include <filesystem>

namespace lw {
struct CommandLineOptions;
class EndSignals;
} // namespace lw

namespace lw::audio {
class AudioEngine;
} // namespace lw::audio

namespace lw::midi {
class NoteOutput;
} // namespace lw::midi

namespace lw::terminal {

// Main thread. --play PROCESS: plays the process in real time through the
// opened `engine` and `output`, without a window or a display, with a
// status line on a terminal. A signal read by `ends` stops it as the stop
// button does (every note released, the recording stopped) and returns
// 128 + the signal; the text process ends by itself with its recording, and
// with --repeats or --duration any process ends there, as stop ends it.
// The caller lets the releases ring out before it closes the sound.
// Returns the exit status.
int runPlay(const CommandLineOptions& options, audio::AudioEngine& engine, midi::NoteOutput& output,
            const std::filesystem::path& recordingFile, EndSignals& ends);

} // namespace lw::terminal
