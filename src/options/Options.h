#pragma once

// What the command line asked for, as a plain struct: the entry point fills
// it, and the front ends read it. It sits below the front ends and above the
// outputs, so that every front end may include it.
#include "Version.h"
#include "midi/MidiOutOptions.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lw {

struct ProcessEntry;

// What the program is asked to do.
enum class FrontEnd {
    Window,          // no option of the kinds below: the window opens, as always
    Help,            // --help: the options, on standard output
    Version,         // --version
    ListProcesses,   // --list-processes
    ListMidiOutputs, // --list-midi-outputs
    Render,          // --render and/or --export-midi: files, no device, no display
    Play,            // --play [NAME]: the audio device from a terminal, no display
};

// Everything the command line said, checked for form and range.
struct CommandLineOptions {
    FrontEnd frontEnd = FrontEnd::Window;

    // --render FILE (.wav, .flac, .ogg) and --export-midi FILE; either may be empty.
    std::filesystem::path renderTo;
    std::filesystem::path exportMidiTo;
    // --process NAME (render, export, play) or --play NAME.
    const ProcessEntry* process = nullptr;
    // --repeats N or --duration SECONDS: how much a render or --play plays.
    // Neither: the text process plays to the end of its recording, and
    // --play any other until it is stopped.
    std::optional<std::int64_t> repeats;
    std::optional<double> durationSeconds;
    // --rate HZ: the render's sample rate.
    int sampleRate = 48000;

    // --seed N: the draws of the random processes, in every front end (in
    // the window, at every start). Without it each one draws a seed and says it.
    std::optional<std::uint64_t> seed;
    // --soundfont FILE: the only soundfont tried. Empty: the usual candidates.
    std::filesystem::path soundfont;
    // --audio-driver NAME: SDL's audio driver. Empty: SDL_AUDIODRIVER or SDL's own choice.
    std::string audioDriver;
    // --latency MS: the sound server's buffer, for the window and --play.
    // None: the program's own (LatencyOptions).
    std::optional<double> latencyMs;

    MidiOutOptions midiOut;

    // The toolkit's own options (such as -platform NAME), passed on to the window.
    std::vector<std::string> toolkitArguments;
};

// Exit statuses.
inline constexpr int kExitBadArguments = 2;
inline constexpr int kExitCannotWrite = 1;

// The line said on standard error for a refusal (status kExitBadArguments),
// by every front end alike: the program's name, `error` (a full stop at its
// end dropped) and where to look.
inline std::string errorLine(std::string error)
{
    if (!error.empty() && error.back() == '.')
        error.pop_back();
    return std::string(version::kProgramName) + ": " + error + " (see --help)\n";
}

} // namespace lw
