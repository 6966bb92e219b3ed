#pragma once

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
    Play,            // --play PROCESS: the audio device from a terminal, no display
};

// Sending the notes to a MIDI port beside (or instead of) the built-in piano.
struct MidiOutOptions {
    bool enabled = false;       // --midi-out
    std::string port;           // --midi-out PORT; empty: the first one offered
    int channel = 1;            // --midi-channel N, 1..16
    bool programChange = true;  // off with --no-program-change
    bool keepPiano = false;     // --piano: the built-in piano sounds as well
};

// Everything the command line said, checked for form and range.
struct CommandLineOptions {
    FrontEnd frontEnd = FrontEnd::Window;

    // --render FILE (.wav, .flac, .ogg) and --export-midi FILE; either may be empty.
    std::filesystem::path renderTo;
    std::filesystem::path exportMidiTo;
    // --process NAME (render/export) or --play NAME.
    const ProcessEntry* process = nullptr;
    // --repeats N or --duration SECONDS: how much a render plays. Neither:
    // the text process plays to the end of its recording.
    std::optional<std::int64_t> repeats;
    std::optional<double> durationSeconds;
    // --rate HZ: the render's sample rate.
    int sampleRate = 48000;

    // --seed N: the draws of the random processes, in every front end.
    std::optional<std::uint64_t> seed;
    // --soundfont FILE: the only soundfont tried. Empty: the usual candidates.
    std::filesystem::path soundfont;
    // --audio-driver NAME: SDL's audio driver. Empty: SDL_AUDIODRIVER or SDL's own choice.
    std::string audioDriver;

    MidiOutOptions midiOut;

    // The toolkit's own options (such as -platform NAME), passed on to the window.
    std::vector<std::string> toolkitArguments;
};

// The program's name and the toolkit's own options, as the toolkit takes
// them: an argc it may change and an argv that lives as long as this.
// Main thread.
class ToolkitArguments {
public:
    ToolkitArguments(const char* program, const std::vector<std::string>& toolkitArguments);
    int& argc() { return argc_; }
    char** argv() { return pointers_.data(); }

private:
    std::vector<std::string> strings_;
    std::vector<char*> pointers_;
    int argc_;
};

struct ParsedCommandLine {
    CommandLineOptions options;
    // Empty when the command line is good; otherwise one line saying what is
    // wrong and what to do (the program then exits with status 2).
    std::string error;
};

// Any thread. Reads argv[1..argc) without touching files or devices.
ParsedCommandLine parseCommandLine(int argc, const char* const* argv);

// Any thread. The texts the command line answers with.
std::string helpText();
std::string versionText();
std::string usageLine();
std::string processListText();

// Main thread. Writes an answer (help, version, a list) to standard output.
// Returns the exit status: 0, or 1 with a message on standard error when
// the text could not be written (a closed pipe, a full disk).
int writeAnswer(const std::string& text);

// Exit statuses.
inline constexpr int kExitBadArguments = 2;
inline constexpr int kExitCannotWrite = 1;

} // namespace lw
