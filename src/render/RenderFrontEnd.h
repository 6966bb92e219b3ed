#pragma once

#include <filesystem>

namespace lw {
struct CommandLineOptions;
class EndSignals;
} // namespace lw

namespace lw::render {

// Main thread. --render and/or --export-midi: plays the chosen process on a
// virtual clock, faster than real time, and writes the sound file and/or
// the MIDI file. Every check comes before any work: a bad argument exits
// with status 2 and writes nothing. `recordingFile` is the recording of the
// text process. A signal read by `ends` stops the work where it is, in
// every phase, and leaves no file (status 128 + the signal). Returns the
// exit status.
int runRender(const CommandLineOptions& options, const std::filesystem::path& recordingFile, EndSignals& ends);

} // namespace lw::render
