/*
 * Turns argv into checked CommandLineOptions and builds the texts the program answers with. A
 * Parser reads every argument in order, taking each value from "--name=value" or the next
 * argument, and keeps only the first error it meets. Once all are read, help or version wins
 * outright; otherwise check() picks the front end and refuses combinations that do not go
 * together. parseCommandLine is the only way in. ToolkitArguments rebuilds an argc/argv for the
 * toolkit from the options it passed through, and writeAnswer sends help, version or a list to
 * standard output.
 */
#include "app/CommandLine.h"

#include "Version.h"
#include "processes/ProcessTable.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace lw {

namespace {

// The toolkit's own options: those that take a value, and those that do not.
constexpr std::string_view kToolkitOptionsWithValue[] = {
    "-platform",        "-platformpluginpath", "-platformtheme", "-plugin",  "-style",    "-stylesheet",    "-session",
    "-qwindowgeometry", "-qwindowicon",        "-qwindowtitle",  "-display", "-geometry", "-qmljsdebugger",
};
// Matched on the whole argument, since only "--" options are split at '=': "-style=fusion" is
// refused as an unknown option, while "-style fusion" passes through.
constexpr std::string_view kToolkitFlags[] = {"-reverse", "-widgetcount", "-nograb", "-dograb", "-sync"};

// The column at which a process's window name and summary start in its list.
constexpr std::size_t kListIndent = 15;
// Help and lists fit a terminal of this width.
constexpr std::size_t kColumns = 80;

// Both ends are allowed: 8000 and 96000 pass the check in one(), 7999 does not; help prints the
// same bounds.
constexpr int kLowestRate = 8000;
constexpr int kHighestRate = 96000; // the synthesiser's own limit
// --latency: below a few milliseconds no sound server keeps up; above a
// second a press would wait longer than any machine needs.
constexpr double kLeastLatencyMs = 5;
constexpr double kMostLatencyMs = 1000;

// The cast to unsigned char keeps std::tolower defined for bytes above 127; used so that
// "piece.FLAC" matches ".flac".
std::string lowered(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// `text` broken at spaces into lines of at most kColumns, each indented by `indent`.
std::string wrapped(const std::string& text, std::size_t indent)
{
    // Words are joined greedily: with indent 15, a 60-character line and a 5-character word give
    // 15 + 60 + 1 + 5 = 81 > 80, so the line is flushed first. A single word longer than 65 still
    // goes on a line of its own, past the width.
    std::string out;
    std::string line;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t to = text.find(' ', from);
        if (to == std::string::npos)
            to = text.size();
        const std::string word = text.substr(from, to - from);
        if (!line.empty() && indent + line.size() + 1 + word.size() > kColumns) {
            out += std::string(indent, ' ') + line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        from = to + 1;
    }
    if (!line.empty())
        out += std::string(indent, ' ') + line + "\n";
    return out;
}

// Comma-separated names in table order, used in refusals so the user sees every choice; empty when
// the table is.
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

// Succeeds only when the whole text is one number that fits Integer: "12x" stops early, a leading
// '+' or space is refused by from_chars, "-1" fails for unsigned types, and overflow reports out
// of range.
template <class Integer>
bool parseInteger(std::string_view text, Integer& out)
{
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end && !text.empty();
}

// std::stod throws on no number or out of range, and both become false; used == size refuses
// trailing text ("3s"), and isfinite refuses "inf" and "nan", which stod accepts.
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
    // With argc of 1 or more, copies argv[1..argc) as strings, dropping the program name.
    Parser(int argc, const char* const* argv)
        : args_(argv + std::min(argc, 1), argv + std::max(argc, 1))
    {
    }

    // Reads every argument, then answers help or version, then the first error, then the checked
    // options.
    ParsedCommandLine run()
    {
        // Every argument is read even after an error, so that --help or
        // --version anywhere answers before anything is checked.
        while (next_ < args_.size())
            one(args_[next_++]);
        // With both flags, help wins. The answer is fresh default options, so errors and
        // everything else read are dropped.
        if (help_ || version_) {
            CommandLineOptions answer;
            answer.frontEnd = help_ ? FrontEnd::Help : FrontEnd::Version;
            return {answer, {}};
        }
        // Only a line whose arguments each parsed is cross-checked, so the error reported is
        // always the first one met.
        if (error_.empty())
            check();
        return {options_, error_};
    }

private:
    // Later failures are ignored, so a refusal always names the earliest problem on the line.
    void fail(std::string message)
    {
        if (error_.empty())
            error_ = std::move(message);
    }

    // The value of the option just read: after '=' or the next argument.
    bool value(std::string_view name, std::string& out)
    {
        // An inline value may be empty ("--render="); it is returned as is and the option's own
        // check refuses it.
        if (inlineValue_) {
            out = *inlineValue_;
            return true;
        }
        if (next_ >= args_.size()) {
            fail(std::string(name) + " needs a value");
            return false;
        }
        // The next argument is taken whatever it is, so "--render --play" names a file "--play".
        out = args_[next_++];
        return true;
    }

    const ProcessEntry* process(std::string_view name, const std::string& text)
    {
        // A null entry is returned on an unknown name, with the error listing every name that
        // would do.
        const ProcessEntry* entry = processNamed(text);
        if (!entry)
            fail("unknown process '" + text + "' for " + std::string(name) + "; choose one of: " + processNames());
        return entry;
    }

    void one(std::string arg)
    {
        // Cleared per argument so an earlier "=value" never leaks into the next option.
        inlineValue_.reset();
        if (arg.rfind("--", 0) == 0) {
            // Split at the first '=': "--seed=7" gives name "--seed" and value "7"; "--a=b=c"
            // gives value "b=c".
            if (const auto eq = arg.find('='); eq != std::string::npos) {
                inlineValue_ = arg.substr(eq + 1);
                arg.resize(eq);
            }
        }
        const std::string_view name = arg;
        std::string v;

        // A flag given "=value" fails and is left unset, so "--help=1" yields an error rather than
        // help.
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
            // processGiven_ is set even when the name is unknown; the error already stored stops
            // check() from running.
            if (value(name, v))
                options_.process = process(name, v), processGiven_ = true;
        } else if (name == "--play") {
            // The process is optional here: it may come with --process instead.
            playGiven_ = true;
            // The next argument counts as the process only if it is not empty and does not start
            // with '-', so "--play --process x" still works.
            if (inlineValue_)
                playProcess_ = process(name, *inlineValue_);
            else if (next_ < args_.size() && !args_[next_].empty() && args_[next_][0] != '-')
                playProcess_ = process(name, args_[next_++]);
        } else if (name == "--repeats") {
            std::int64_t n = 0;
            if (value(name, v)) {
                if (!parseInteger(v, n) || n <= 0)
                    fail("--repeats needs a whole number of repeats above 0, not '" + v + "'");
                // Stored even when refused; the stored error keeps it from being used.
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
                // Both bounds are inclusive; rateGiven_ lets check() refuse --rate without
                // --render even when it equals the default.
                if (!parseInteger(v, hz) || hz < kLowestRate || hz > kHighestRate)
                    fail("--rate needs a sample rate in hertz from " + std::to_string(kLowestRate) + " to " +
                         std::to_string(kHighestRate) + ", not '" + v + "'");
                options_.sampleRate = hz;
                rateGiven_ = true;
            }
        } else if (name == "--seed") {
            std::uint64_t seed = 0;
            if (value(name, v)) {
                // Any 64-bit unsigned value is taken; signs, spaces and overflow fail in
                // parseInteger.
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
        } else if (name == "--latency") {
            double ms = 0;
            if (value(name, v)) {
                // Parsed with parseSeconds, but the number is milliseconds: "2.5" is finite yet
                // below 5, so it is refused.
                if (!parseSeconds(v, ms) || ms < kLeastLatencyMs || ms > kMostLatencyMs)
                    fail("--latency needs milliseconds from " + std::to_string(int(kLeastLatencyMs)) + " to " +
                         std::to_string(int(kMostLatencyMs)) + ", not '" + v + "'");
                options_.latencyMs = ms;
            }
        } else if (name == "--midi-out") {
            // Enabled even without a port; the port follows the same rule as --play's optional
            // name.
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
                // Holds the last of --midi-channel, --no-program-change and --piano given, for
                // naming in a refusal.
                midiDetailGiven_ = "--midi-channel";
            }
        } else if (name == "--no-program-change") {
            // Read into a local so a refused "=value" leaves programChange true.
            bool set = false;
            flag(set);
            options_.midiOut.programChange = !set;
            midiDetailGiven_ = "--no-program-change";
        } else if (name == "--piano") {
            flag(options_.midiOut.keepPiano);
            midiDetailGiven_ = "--piano";
        } else if (std::find(std::begin(kToolkitOptionsWithValue), std::end(kToolkitOptionsWithValue), name) !=
                   std::end(kToolkitOptionsWithValue)) {
            // The value is always the next argument, even one starting with '-', and both are
            // passed through in order.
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
        // The path is still returned; the stored error keeps an empty path from being used.
        if (v.empty())
            fail(std::string(name) + " needs a file name");
        return v;
    }

    // What goes together, once every option is read. Each refusal names
    // what the option goes with, so that following it leads to a command
    // line that works.
    void check()
    {
        CommandLineOptions& o = options_;
        const bool files = !o.renderTo.empty() || !o.exportMidiTo.empty();
        // Each mode counts once: "--render a.wav --play x" gives 1 + 1 = 2 and is refused, while
        // --render with --export-midi counts as one.
        const int chosen = int(files) + int(playGiven_) + int(listProcesses_) + int(listMidiOutputs_);
        if (chosen > 1)
            return fail("choose one of --render/--export-midi, --play, --list-processes and --list-midi-outputs");

        // With none of these, frontEnd stays as CommandLineOptions sets it.
        if (files)
            o.frontEnd = FrontEnd::Render;
        else if (playGiven_)
            o.frontEnd = FrontEnd::Play;
        else if (listProcesses_)
            o.frontEnd = FrontEnd::ListProcesses;
        else if (listMidiOutputs_)
            o.frontEnd = FrontEnd::ListMidiOutputs;

        const bool render = o.frontEnd == FrontEnd::Render;
        const bool play = o.frontEnd == FrontEnd::Play;
        if (play) {
            // Only one source of the name may be given; a --play name replaces any --process only
            // after this check.
            if (playProcess_ && processGiven_)
                return fail("name the process once: --play NAME or --play --process NAME");
            if (playProcess_)
                o.process = playProcess_;
            if (!o.process)
                return fail("say which process to play: --play NAME (" + processNames() + ")");
        }
        if (!render && !play) {
            if (processGiven_)
                return fail("--process goes with --render, --export-midi or --play");
            // repeats and durationSeconds are tested as set or unset; the first set one is named.
            if (o.repeats || o.durationSeconds)
                return fail(std::string(o.repeats ? "--repeats" : "--duration") +
                            " goes with --render, --export-midi or --play");
        }
        // Tested on renderTo, not the front end, so --export-midi alone with --rate is refused.
        if (rateGiven_ && o.renderTo.empty())
            return fail("--rate goes with --render (the sound file's sample rate)");
        if (render && !o.process)
            return fail("say which process to render: --process NAME (" + processNames() + ")");
        if (o.repeats && o.durationSeconds)
            return fail("give --repeats or --duration, not both");
        // o.process is non-null here, as the check above returned otherwise; a process
        // withRecording may render with no length.
        if (render && !o.repeats && !o.durationSeconds && !o.process->withRecording)
            return fail("say how long to render: --repeats N or --duration SECONDS");
        if (!o.renderTo.empty()) {
            // Compared lowercased, so "piece.Wav" passes; a name without an extension gives "" and
            // is refused.
            const std::string ext = lowered(o.renderTo.extension().string());
            if (ext != ".wav" && ext != ".flac" && ext != ".ogg")
                return fail("unknown output type for --render '" + o.renderTo.string() +
                            "': name it .wav, .flac or .ogg");
        }
        // MIDI out is for the front ends that play in real time.
        const bool realTime = play || o.frontEnd == FrontEnd::Window;
        if (!realTime && o.latencyMs)
            return fail("--latency goes with --play or the window, not with " + frontEndOption());
        if (!realTime && o.midiOut.enabled)
            return fail("--midi-out goes with --play or the window, not with " + frontEndOption());
        if (!realTime && !midiDetailGiven_.empty())
            return fail(midiDetailGiven_ + " goes with --midi-out, which goes with --play or the window, not with " +
                        frontEndOption());
        if (!midiDetailGiven_.empty() && !o.midiOut.enabled)
            return fail(midiDetailGiven_ + " goes with --midi-out");
        // Only the window takes toolkit options; the first one given is named.
        if (!o.toolkitArguments.empty() && o.frontEnd != FrontEnd::Window)
            return fail(o.toolkitArguments.front() + " is an option of the window, not of " + frontEndOption());
    }

    // The option that chose a front end without a window, for a refusal.
    std::string frontEndOption() const
    {
        // Render is named by whichever file option chose it, --render first.
        switch (options_.frontEnd) {
        case FrontEnd::Render: return options_.renderTo.empty() ? "--export-midi" : "--render";
        case FrontEnd::Play: return "--play";
        case FrontEnd::ListProcesses: return "--list-processes";
        case FrontEnd::ListMidiOutputs: return "--list-midi-outputs";
        default: return "the window";
        }
    }

    // The arguments after the program name; next_ indexes the next one to read, and value() and
    // the optional-value options advance it.
    std::vector<std::string> args_;
    std::size_t next_ = 0;
    // Set only while one argument is being handled.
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
    // Non-null only when --play named a process; merged into options by check().
    const ProcessEntry* playProcess_ = nullptr;
    // Empty when none of the MIDI detail options was given.
    std::string midiDetailGiven_;
};

} // namespace

ParsedCommandLine parseCommandLine(int argc, const char* const* argv)
{
    return Parser(argc, argv).run();
}

// A null program falls back to the program's own name.
ToolkitArguments::ToolkitArguments(const char* program, const std::vector<std::string>& toolkitArguments)
    : strings_{program ? program : version::kProgramName}
{
    strings_.insert(strings_.end(), toolkitArguments.begin(), toolkitArguments.end());
    // Pointers are taken only after every string is in place, so no later growth of strings_ moves
    // them; they stay valid while this object lives.
    for (std::string& s : strings_)
        pointers_.push_back(s.data());
    // The closing null follows the argv convention and is not counted in argc_.
    pointers_.push_back(nullptr);
    argc_ = static_cast<int>(strings_.size());
}

int writeAnswer(const std::string& text)
{
    // Flushed even after a short write, so a pipe closed early is also caught by fflush or ferror.
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    if (std::fflush(stdout) != 0 || !written || std::ferror(stdout)) {
        std::fprintf(stderr, "%s: could not write to standard output: %s\n", version::kProgramName,
                     std::strerror(errno));
        // errno is whatever the failing call left.
        return kExitCannotWrite;
    }
    return 0;
}

std::string versionText()
{
    // One line: program name, a space, the version text.
    return std::string(version::kProgramName) + " " + version::kText + "\n";
}

std::string processListText()
{
    std::string text;
    for (const ProcessEntry& e : processTable()) {
        std::string name(e.commandName);
        // Names are padded to 13 so that, after the two leading spaces, "window:" starts at column
        // 15; a longer name is not cut and pushes it right.
        name.resize(std::max(name.size(), kListIndent - 2), ' ');
        std::string window(e.menuText);
        if (e.withRecording)
            window += ", with \"text\" chosen";
        text += "  " + name + "window: " + window + "\n";
        // The summary is wrapped and indented to line up under the window text.
        text += wrapped(std::string(e.summary), kListIndent);
    }
    return text;
}

std::string helpText()
{
    const std::string program = version::kProgramName;
    std::string text = "Usage: " + program + " [OPTION]...                      open the window\n";
    text += "       " + program + " --play NAME [OPTION]...          play from a terminal\n";
    text += "       " + program + " --render FILE --process NAME [OPTION]...\n\n";
    text += version::kTitle;
    text += " repeats an eight-bar piano section without end and changes\n"
            "its tempo from one repeat to the next by one of six processes. Without options\n"
            "it opens its window; the options below play or render a process without one.\n"
            "\n"
            "Render and export (no audio device, no display):\n"
            "  --render FILE        write the performance to FILE: .wav, .flac or .ogg\n"
            "  --export-midi FILE   write it as a Standard MIDI File (alone or with --render)\n"
            "  --process NAME       the process to render, export or play (see below)\n"
            "  --repeats N          how many repeats to render or play (N above 0)\n"
            "  --duration SECONDS   or how many seconds; with neither, the text process ends\n"
            "                       with its recording and --play plays until Ctrl+C\n"
            "  --rate HZ            the sample rate of --render: ";
    // The default is read from a default CommandLineOptions, so help always shows the rate
    // actually used.
    text += std::to_string(kLowestRate) + " to " + std::to_string(kHighestRate) + ", default " +
            std::to_string(CommandLineOptions{}.sampleRate) + "\n";
    text += "\n"
            "Play from a terminal (the audio device, no display):\n"
            "  --play [NAME]        play the process NAME (or --process NAME) until Ctrl+C,\n"
            "                       or for --repeats N or --duration SECONDS\n"
            "\n"
            "For every front end, the window included:\n"
            "  --seed N             fix the draws of interrupted, restart and bar-by-bar;\n"
            "                       without it every render, play and start tells its seed\n"
            "  --soundfont FILE     the General MIDI soundfont (.sf2) for the piano\n"
            "  --audio-driver NAME  SDL's audio driver: pulseaudio, pipewire, alsa, disk...\n"
            "  --latency MS         the sound server's buffer (window and --play): more\n"
            "                       rides out a busier machine, and a press is heard later\n"
            "\n"
            "MIDI out (the window and --play):\n"
            "  --midi-out [PORT]    send the notes to a JACK MIDI port instead of the piano;\n"
            "                       without PORT it is left unconnected, for a patchbay\n"
            "  --list-midi-outputs  list the MIDI ports to send to, and exit\n"
            "  --midi-channel N     the channel to send on, 1 to 16 (default 1)\n"
            "  --no-program-change  send no program change (piano) first\n"
            "  --piano              keep the built-in piano sounding beside MIDI out\n"
            "\n"
            "  --list-processes     list the processes and their names in the window\n"
            "  -h, --help           show this help, and exit\n"
            "  -v, --version        show the version, and exit\n"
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
            "In the window, quit with Ctrl+Q.\n"
            "\n"
            "Examples:\n";
    text += "  " + program + " --play interrupted --duration 120\n";
    text += "  " + program + " --render piece.flac --process restart --repeats 6 --seed 3\n";
    text += "  " + program + " --play medium --midi-out mysynth --piano\n";
    return text;
}

} // namespace lw
