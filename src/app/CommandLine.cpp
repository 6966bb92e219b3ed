#include "app/CommandLine.h"

#include "Version.h"
#include "processes/ProcessTable.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace lw {

namespace {

// The toolkit's own options: those that take a value, and those that do not.
constexpr std::string_view kToolkitOptionsWithValue[] = {
    "-platform", "-platformpluginpath", "-platformtheme", "-plugin", "-style", "-stylesheet", "-session",
    "-qwindowgeometry", "-qwindowicon", "-qwindowtitle", "-display", "-geometry", "-qmljsdebugger",
};
constexpr std::string_view kToolkitFlags[] = {"-reverse", "-widgetcount", "-nograb", "-dograb", "-sync"};

constexpr int kLowestRate = 8000;
constexpr int kHighestRate = 96000; // the synthesiser's own limit

std::string lowered(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string processNames()
{
    std::string names;
    for (const ProcessEntry& e : processTable()) {
        if (!names.empty())
            names += ", ";
        names += e.commandName;
    }
    return names;
}

template <class Integer>
bool parseInteger(std::string_view text, Integer& out)
{
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end && !text.empty();
}

bool parseSeconds(const std::string& text, double& out)
{
    std::size_t used = 0;
    try {
        out = std::stod(text, &used);
    } catch (...) {
        return false;
    }
    return used == text.size() && std::isfinite(out);
}

// Walks the arguments; each option takes its value from "--name=value" or
// from the next argument.
class Parser {
public:
    Parser(int argc, const char* const* argv)
        : args_(argv + std::min(argc, 1), argv + std::max(argc, 1))
    {
    }

    ParsedCommandLine run()
    {
        while (next_ < args_.size() && error_.empty())
            one(args_[next_++]);
        if (error_.empty())
            check();
        return {options_, error_};
    }

private:
    void fail(std::string message)
    {
        if (error_.empty())
            error_ = std::move(message);
    }

    // The value of the option just read: after '=' or the next argument.
    bool value(std::string_view name, std::string& out)
    {
        if (inlineValue_) {
            out = *inlineValue_;
            return true;
        }
        if (next_ >= args_.size()) {
            fail(std::string(name) + " needs a value");
            return false;
        }
        out = args_[next_++];
        return true;
    }

    const ProcessEntry* process(std::string_view name, const std::string& text)
    {
        const ProcessEntry* entry = processNamed(text);
        if (!entry)
            fail("unknown process '" + text + "' for " + std::string(name) + "; choose one of: " + processNames());
        return entry;
    }

    void one(std::string arg)
    {
        inlineValue_.reset();
        if (arg.rfind("--", 0) == 0) {
            if (const auto eq = arg.find('='); eq != std::string::npos) {
                inlineValue_ = arg.substr(eq + 1);
                arg.resize(eq);
            }
        }
        const std::string_view name = arg;
        std::string v;

        auto flag = [&](bool& target) {
            if (inlineValue_)
                return fail(std::string(name) + " takes no value");
            target = true;
        };

        if (name == "--help" || name == "-h") {
            flag(help_);
        } else if (name == "--version" || name == "-v") {
            flag(version_);
        } else if (name == "--list-processes") {
            flag(listProcesses_);
        } else if (name == "--list-midi-outputs") {
            flag(listMidiOutputs_);
        } else if (name == "--render") {
            if (value(name, v))
                options_.renderTo = nonEmptyPath(name, v);
        } else if (name == "--export-midi") {
            if (value(name, v))
                options_.exportMidiTo = nonEmptyPath(name, v);
        } else if (name == "--process") {
            if (value(name, v))
                options_.process = process(name, v), processGiven_ = true;
        } else if (name == "--play") {
            if (value(name, v))
                playProcess_ = process(name, v), playGiven_ = true;
        } else if (name == "--repeats") {
            std::int64_t n = 0;
            if (value(name, v)) {
                if (!parseInteger(v, n) || n <= 0)
                    fail("--repeats needs a whole number of repeats above 0, not '" + v + "'");
                options_.repeats = n;
            }
        } else if (name == "--duration") {
            double s = 0;
            if (value(name, v)) {
                if (!parseSeconds(v, s) || s <= 0)
                    fail("--duration needs a number of seconds above 0, not '" + v + "'");
                options_.durationSeconds = s;
            }
        } else if (name == "--rate") {
            int hz = 0;
            if (value(name, v)) {
                if (!parseInteger(v, hz) || hz < kLowestRate || hz > kHighestRate)
                    fail("--rate needs a sample rate in hertz from " + std::to_string(kLowestRate) + " to " +
                         std::to_string(kHighestRate) + ", not '" + v + "'");
                options_.sampleRate = hz;
                rateGiven_ = true;
            }
        } else if (name == "--seed") {
            std::uint64_t seed = 0;
            if (value(name, v)) {
                if (!parseInteger(v, seed))
                    fail("--seed needs a whole number from 0 to 18446744073709551615, not '" + v + "'");
                options_.seed = seed;
            }
        } else if (name == "--soundfont") {
            if (value(name, v))
                options_.soundfont = nonEmptyPath(name, v);
        } else if (name == "--audio-driver") {
            if (value(name, v)) {
                if (v.empty())
                    fail("--audio-driver needs a driver name, such as pulseaudio, pipewire or alsa");
                options_.audioDriver = v;
            }
        } else if (name == "--midi-out") {
            options_.midiOut.enabled = true;
            // The port is optional: the next argument is it unless it is an option.
            if (inlineValue_)
                options_.midiOut.port = *inlineValue_;
            else if (next_ < args_.size() && !args_[next_].empty() && args_[next_][0] != '-')
                options_.midiOut.port = args_[next_++];
        } else if (name == "--midi-channel") {
            int channel = 0;
            if (value(name, v)) {
                if (!parseInteger(v, channel) || channel < 1 || channel > 16)
                    fail("--midi-channel needs a channel from 1 to 16, not '" + v + "'");
                options_.midiOut.channel = channel;
                midiDetailGiven_ = "--midi-channel";
            }
        } else if (name == "--no-program-change") {
            bool set = false;
            flag(set);
            options_.midiOut.programChange = !set;
            midiDetailGiven_ = "--no-program-change";
        } else if (name == "--piano") {
            flag(options_.midiOut.keepPiano);
            midiDetailGiven_ = "--piano";
        } else if (std::find(std::begin(kToolkitOptionsWithValue), std::end(kToolkitOptionsWithValue), name) !=
                   std::end(kToolkitOptionsWithValue)) {
            options_.toolkitArguments.push_back(arg);
            if (next_ >= args_.size())
                return fail(arg + " needs a value");
            options_.toolkitArguments.push_back(args_[next_++]);
        } else if (std::find(std::begin(kToolkitFlags), std::end(kToolkitFlags), name) != std::end(kToolkitFlags)) {
            options_.toolkitArguments.push_back(arg);
        } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
            fail("unknown option '" + arg + "'");
        } else {
            fail("unexpected argument '" + arg + "'");
        }
    }

    std::filesystem::path nonEmptyPath(std::string_view name, const std::string& v)
    {
        if (v.empty())
            fail(std::string(name) + " needs a file name");
        return v;
    }

    // What goes together, once every option is read.
    void check()
    {
        CommandLineOptions& o = options_;
        if (help_) {
            o.frontEnd = FrontEnd::Help;
            return;
        }
        if (version_) {
            o.frontEnd = FrontEnd::Version;
            return;
        }
        const bool files = !o.renderTo.empty() || !o.exportMidiTo.empty();
        const int chosen = int(files) + int(playGiven_) + int(listProcesses_) + int(listMidiOutputs_);
        if (chosen > 1)
            return fail("choose one of --render/--export-midi, --play, --list-processes and --list-midi-outputs");

        if (files)
            o.frontEnd = FrontEnd::Render;
        else if (playGiven_)
            o.frontEnd = FrontEnd::Play, o.process = playProcess_;
        else if (listProcesses_)
            o.frontEnd = FrontEnd::ListProcesses;
        else if (listMidiOutputs_)
            o.frontEnd = FrontEnd::ListMidiOutputs;

        const bool render = o.frontEnd == FrontEnd::Render;
        if (!render) {
            if (processGiven_)
                return fail(playGiven_ ? "--play takes the process itself: --play NAME, without --process"
                                       : "--process goes with --render or --export-midi");
            if (o.repeats || o.durationSeconds)
                return fail(std::string(o.repeats ? "--repeats" : "--duration") +
                            " goes with --render or --export-midi");
            if (rateGiven_)
                return fail("--rate goes with --render");
        }
        if (render) {
            if (!o.process)
                return fail("say which process to render: --process NAME (" + processNames() + ")");
            if (o.repeats && o.durationSeconds)
                return fail("give --repeats or --duration, not both");
            if (!o.repeats && !o.durationSeconds && !o.process->withRecording)
                return fail("say how long to render: --repeats N or --duration SECONDS");
            if (!o.renderTo.empty()) {
                const std::string ext = lowered(o.renderTo.extension().string());
                if (ext != ".wav" && ext != ".flac" && ext != ".ogg")
                    return fail("unknown output type for --render '" + o.renderTo.string() +
                                "': name it .wav, .flac or .ogg");
            } else if (rateGiven_) {
                return fail("--rate goes with --render");
            }
            if (o.midiOut.enabled)
                return fail("--midi-out goes with --play or the window, not with --render or --export-midi");
        }
        if (!midiDetailGiven_.empty() && !o.midiOut.enabled)
            return fail(midiDetailGiven_ + " goes with --midi-out");
        if (!o.toolkitArguments.empty() && o.frontEnd != FrontEnd::Window)
            return fail(o.toolkitArguments.front() + " is an option of the window");
    }

    std::vector<std::string> args_;
    std::size_t next_ = 0;
    std::optional<std::string> inlineValue_;
    std::string error_;
    CommandLineOptions options_;
    bool help_ = false;
    bool version_ = false;
    bool listProcesses_ = false;
    bool listMidiOutputs_ = false;
    bool processGiven_ = false;
    bool playGiven_ = false;
    bool rateGiven_ = false;
    const ProcessEntry* playProcess_ = nullptr;
    std::string midiDetailGiven_;
};

} // namespace

ParsedCommandLine parseCommandLine(int argc, const char* const* argv)
{
    return Parser(argc, argv).run();
}

ToolkitArguments::ToolkitArguments(const char* program, const std::vector<std::string>& toolkitArguments)
    : strings_{program ? program : version::kProgramName}
{
    strings_.insert(strings_.end(), toolkitArguments.begin(), toolkitArguments.end());
    for (std::string& s : strings_)
        pointers_.push_back(s.data());
    pointers_.push_back(nullptr);
    argc_ = static_cast<int>(strings_.size());
}

int writeAnswer(const std::string& text)
{
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    if (std::fflush(stdout) != 0 || !written || std::ferror(stdout)) {
        std::fprintf(stderr, "%s: could not write to standard output: %s\n", version::kProgramName,
                     std::strerror(errno));
        return kExitCannotWrite;
    }
    return 0;
}

std::string usageLine()
{
    return std::string("Usage: ") + version::kProgramName +
           " [--render FILE] [--export-midi FILE] [--play NAME] [OPTION]...  (--help lists them)\n";
}

std::string versionText()
{
    return std::string(version::kProgramName) + " " + version::kText + "\n";
}

std::string processListText()
{
    std::string text;
    for (const ProcessEntry& e : processTable()) {
        std::string name(e.commandName);
        name.resize(std::max<std::size_t>(name.size(), 13), ' ');
        text += "  " + name + std::string(e.summary) + "\n";
    }
    return text;
}

std::string helpText()
{
    std::string text = usageLine();
    text += "\n";
    text += version::kTitle;
    text += " repeats an eight-bar piano section without end and changes\n"
            "its tempo from one repeat to the next by one of six processes. Without options\n"
            "it opens its window; the options below play or render a process without one.\n"
            "\n"
            "Render and export (no audio device, no display):\n"
            "  --render FILE          write the performance to FILE: .wav, .flac or .ogg\n"
            "  --export-midi FILE     write it as a Standard MIDI File (with or without --render)\n"
            "  --process NAME         the process to render or export (see below)\n"
            "  --repeats N            how many repeats to render (N above 0)\n"
            "  --duration SECONDS     or how many seconds (the text process ends with its\n"
            "                         recording when neither is given)\n"
            "  --rate HZ              the sample rate of --render (default 48000)\n"
            "\n"
            "Play from a terminal (the audio device, no display):\n"
            "  --play NAME            play the process until Ctrl+C (text ends by itself)\n"
            "\n"
            "For every front end, the window included:\n"
            "  --seed N               fix the draws of interrupted, restart and bar-by-bar;\n"
            "                         without it --render and --play draw a seed and tell it\n"
            "  --soundfont FILE       the General MIDI soundfont (.sf2) for the piano\n"
            "  --audio-driver NAME    SDL's audio driver: pulseaudio, pipewire, alsa, disk...\n"
            "\n"
            "MIDI out (the window and --play):\n"
            "  --midi-out [PORT]      send the notes to a MIDI port (JACK) instead of the piano\n"
            "  --list-midi-outputs    list the MIDI ports to send to, and exit\n"
            "  --midi-channel N       the channel to send on, 1 to 16 (default 1)\n"
            "  --no-program-change    send no program change (piano) first\n"
            "  --piano                keep the built-in piano sounding beside MIDI out\n"
            "\n"
            "  --list-processes       list the processes, and exit\n"
            "  -h, --help             show this help, and exit\n"
            "  -v, --version          show the version, and exit\n"
            "\n"
            "Processes:\n";
    text += processListText();
    text += "\n"
            "Environment:\n"
            "  LOOPWRIGHT_SOUNDFONT  the soundfont when --soundfont is not given\n"
            "                        (default: /usr/share/sounds/sf2/FluidR3_GM.sf2)\n"
            "  SDL_AUDIODRIVER       the audio driver when --audio-driver is not given\n"
            "\n"
            "Errors in the options exit with status 2, before any work.\n"
            "In the window, quit with Ctrl+Q.\n";
    return text;
}

} // namespace lw
