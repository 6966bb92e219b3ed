#pragma once

#include <filesystem>

namespace lw {
struct CommandLineOptions;
} // namespace lw

namespace lw::terminal {

// Main thread, before any other thread exists. --play PROCESS: plays the
// process in real time through the audio device, without a window or a
// display, with a status line on a terminal. Ctrl+C or SIGTERM ends it as
// the stop button does (every note released, the recording stopped) and
// the release is let ring before the device closes; the text process ends
// by itself with its recording, and with --repeats or --duration any process
// ends there, as stop ends it. Without an audio device (and without MIDI
// out) it says why it cannot play and returns 1. Returns the exit status.
int runPlay(const CommandLineOptions& options, const std::filesystem::path& recordingFile);

} // namespace lw::terminal
