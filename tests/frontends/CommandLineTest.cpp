/*
 * Tests parseCommandLine through a parse helper that builds the argv a program's main would get.
 * Refused command lines are checked as one table: each error must contain a given phrase and stay
 * on one line. Accepted ones check the fields of the resulting options: front end, process,
 * lengths, rate, seed, MIDI-out settings and toolkit options. Later tests cover --help and
 * --version taking precedence over every other check, and the layout of helpText and
 * processListText. They also check that the texts' examples and hints lead to command lines the
 * parser accepts.
 */
#include "app/CommandLine.h"
#include "processes/ProcessTable.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <ostream>
#include <string>
#include <vector>

namespace lw {
namespace {

// Puts the program name in front as argv[0] and ends argv with nullptr, as main receives them;
// argc counts the strings but not the nullptr, so parse({"--play", "slow"}) passes argc 3. The
// c_str pointers stay valid because args lives until parseCommandLine returns.
ParsedCommandLine parse(std::vector<std::string> args)
{
    args.insert(args.begin(), "loopwright10");
    std::vector<const char*> argv;
    for (const auto& a : args)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);
    return parseCommandLine(static_cast<int>(args.size()), argv.data());
}

// One refused command line: name becomes the test's name, args are the arguments after the program
// name, and says must appear somewhere in the error.
struct BadCase {
    std::string name;
    std::vector<std::string> args;
    std::string says; // a part of the one-line message
};

// Lets gtest print a failing case by its name rather than as raw bytes.
void PrintTo(const BadCase& c, std::ostream* os)
{
    *os << c.name;
}

class BadCommandLine : public testing::TestWithParam<BadCase> {};

TEST_P(BadCommandLine, IsRefusedWithOneLineThatSaysWhy)
{
    const ParsedCommandLine parsed = parse(GetParam().args);
    // Only a part of the message is matched, so wording around the phrase may change without
    // breaking the case.
    EXPECT_NE(parsed.error.find(GetParam().says), std::string::npos) << parsed.error;
    // The error carries no newline of its own; errorLine adds the program name, the hint and the
    // one newline.
    EXPECT_EQ(parsed.error.find('\n'), std::string::npos) << parsed.error;
}

// Range cases sit just past the edges that ReadsEachNumberAtTheEdgesOfItsRange accepts. Rate 7999
// and 96001 are one outside 8000..96000, repeats 9223372036854775808 is one above the largest
// accepted, and seed 18446744073709551616 is one above the largest seed accepted. Each case name
// must be a valid gtest name, since it is used as the test's suffix.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadCommandLine,
    testing::Values(
        BadCase{"UnknownOption", {"--bogus"}, "unknown option '--bogus'"},
        BadCase{"StrayArgument", {"medium"}, "unexpected argument 'medium'"},
        BadCase{"UnknownProcess",
                {"--render", "a.wav", "--process", "fastest", "--repeats", "1"},
                "unknown process 'fastest'"},
        BadCase{"UnknownPlayProcess", {"--play", "nope"}, "unknown process 'nope' for --play"},
        BadCase{"ZeroRepeats", {"--render", "a.wav", "--process", "medium", "--repeats", "0"}, "--repeats"},
        BadCase{"NegativeRepeats", {"--render", "a.wav", "--process", "medium", "--repeats", "-3"}, "--repeats"},
        BadCase{"RepeatsNotANumber", {"--render", "a.wav", "--process", "medium", "--repeats", "4x"}, "'4x'"},
        BadCase{"ZeroDuration", {"--render", "a.wav", "--process", "medium", "--duration", "0"}, "--duration"},
        BadCase{
            "UnknownOutputType", {"--render", "a.mp3", "--process", "medium", "--repeats", "1"}, "unknown output type"},
        BadCase{"NoOutputType", {"--render", "piece", "--process", "medium", "--repeats", "1"}, "unknown output type"},
        BadCase{"RenderWithoutProcess", {"--render", "a.wav", "--repeats", "1"}, "--process NAME"},
        BadCase{"RenderWithoutLength", {"--render", "a.wav", "--process", "medium"}, "--repeats N or --duration"},
        BadCase{"RepeatsAndDuration",
                {"--render", "a.wav", "--process", "medium", "--repeats", "1", "--duration", "3"},
                "not both"},
        BadCase{"RateOutOfRange",
                {"--render", "a.wav", "--process", "medium", "--repeats", "1", "--rate", "200000"},
                "--rate"},
        BadCase{"RepeatsWithoutRender", {"--repeats", "2"}, "--repeats goes with --render, --export-midi or --play"},
        BadCase{"DurationWithoutRender", {"--duration", "2"}, "--duration goes with --render, --export-midi or --play"},
        BadCase{"ProcessWithoutRender", {"--process", "slow"}, "--process goes with --render, --export-midi or --play"},
        BadCase{"RateWithExportAlone",
                {"--export-midi", "a.mid", "--process", "medium", "--repeats", "1", "--rate", "44100"},
                "--rate goes with --render"},
        BadCase{"RateInTheWindow", {"--rate", "44100"}, "--rate goes with --render"},
        BadCase{"ProcessTwiceWithPlay", {"--play", "medium", "--process", "fast"}, "name the process once"},
        BadCase{"PlayWithoutProcess", {"--play"}, "say which process to play: --play NAME"},
        BadCase{"PlayWithRate", {"--play", "slow", "--rate", "44100"}, "--rate goes with --render"},
        BadCase{"LatencyWithRender",
                {"--render", "a.wav", "--process", "medium", "--repeats", "1", "--latency", "40"},
                "--latency goes with --play or the window, not with --render"},
        BadCase{"LatencyBelowItsRange",
                {"--play", "slow", "--latency", "4"},
                "--latency needs milliseconds from 5 to 1000, not '4'"},
        BadCase{"LatencyNotANumber", {"--latency", "soon"}, "--latency needs milliseconds from 5 to 1000"},
        // Out of each type's range: the digits are all read, but the value does not fit.
        BadCase{"SeedAboveItsRange", {"--seed", "18446744073709551616"}, "--seed needs a whole number"},
        BadCase{"RepeatsAboveTheirRange",
                {"--render", "a.wav", "--process", "medium", "--repeats", "9223372036854775808"},
                "--repeats needs"},
        BadCase{"DurationInfinite", {"--render", "a.wav", "--process", "medium", "--duration", "inf"}, "--duration"},
        BadCase{"DurationNotANumber", {"--render", "a.wav", "--process", "medium", "--duration", "nan"}, "--duration"},
        BadCase{"DurationWithUnit", {"--render", "a.wav", "--process", "medium", "--duration", "3s"}, "'3s'"},
        BadCase{"DurationEmpty", {"--render", "a.wav", "--process", "medium", "--duration="}, "--duration"},
        BadCase{"RateBelowItsRange",
                {"--render", "a.wav", "--process", "medium", "--repeats", "1", "--rate", "7999"},
                "--rate needs a sample rate in hertz from 8000 to 96000"},
        BadCase{"RateAboveItsRange",
                {"--render", "a.wav", "--process", "medium", "--repeats", "1", "--rate", "96001"},
                "--rate needs a sample rate in hertz from 8000 to 96000"},
        BadCase{"RenderAndPlay",
                {"--render", "a.wav", "--process", "medium", "--repeats", "1", "--play", "slow"},
                "choose one of"},
        BadCase{"MissingValue", {"--render"}, "--render needs a value"},
        BadCase{"SeedNotANumber", {"--seed", "seven"}, "--seed"},
        BadCase{"MidiChannelZero", {"--midi-out", "--midi-channel", "0"}, "--midi-channel"},
        BadCase{"MidiChannelSeventeen", {"--midi-out", "--midi-channel", "17"}, "--midi-channel"},
        BadCase{"MidiChannelWithoutMidiOut", {"--midi-channel", "3"}, "--midi-channel goes with --midi-out"},
        BadCase{"NoProgramChangeWithoutMidiOut",
                {"--play", "slow", "--no-program-change"},
                "--no-program-change goes with --midi-out"},
        BadCase{"PianoWithoutMidiOut", {"--piano"}, "--piano goes with --midi-out"},
        BadCase{"MidiOutWithRender",
                {"--render", "a.wav", "--process", "medium", "--repeats", "1", "--midi-out"},
                "--midi-out goes with --play or the window, not with --render"},
        BadCase{"MidiOutWithExport",
                {"--export-midi", "a.mid", "--process", "medium", "--repeats", "1", "--midi-out"},
                "--midi-out goes with --play or the window, not with --export-midi"},
        BadCase{"MidiChannelWithRender",
                {"--render", "a.wav", "--process", "medium", "--repeats", "1", "--midi-channel", "3"},
                "--midi-channel goes with --midi-out, which goes with --play or the window, not with --render"},
        BadCase{"MidiOutWithList", {"--list-midi-outputs", "--midi-out"}, "not with --list-midi-outputs"},
        BadCase{"FlagWithValue", {"--piano=yes", "--midi-out"}, "takes no value"},
        BadCase{"ToolkitOptionWithRender",
                {"--render", "a.wav", "--process", "medium", "--repeats", "1", "-platform", "offscreen"},
                "-platform is an option of the window, not of --render"},
        BadCase{"ToolkitOptionWithPlay", {"--play", "slow", "-reverse"}, "-reverse is an option of the window"}),
    [](const testing::TestParamInfo<BadCase>& info) { return info.param.name; });

TEST(CommandLine, WithoutOptionsOpensTheWindow)
{
    // An empty argument list, with only the program name, is a valid command line.
    const ParsedCommandLine parsed = parse({});
    EXPECT_TRUE(parsed.error.empty());
    EXPECT_EQ(parsed.options.frontEnd, FrontEnd::Window);
    // seed stays unset rather than taking a default value, so its absence can be told apart from
    // any given seed.
    EXPECT_FALSE(parsed.options.seed.has_value());
}

TEST(CommandLine, ReadsARenderWithEveryValue)
{
    // Mixes both value forms: "--seed=3" inline and the others as the next argument; --export-midi
    // beside --render keeps both targets.
    const ParsedCommandLine parsed =
        parse({"--render", "out/piece.flac", "--process", "interrupted", "--seed=3", "--repeats", "6", "--rate",
               "44100", "--export-midi", "piece.mid", "--soundfont", "/x/y.sf2"});
    ASSERT_TRUE(parsed.error.empty()) << parsed.error;
    const CommandLineOptions& o = parsed.options;
    EXPECT_EQ(o.frontEnd, FrontEnd::Render);
    EXPECT_EQ(o.renderTo, "out/piece.flac");
    EXPECT_EQ(o.exportMidiTo, "piece.mid");
    // Asserted first so the dereference on the next line never reads a null process.
    ASSERT_NE(o.process, nullptr);
    EXPECT_EQ(o.process->id, ProcessId::Interrupted);
    EXPECT_EQ(o.seed, 3u);
    EXPECT_EQ(o.repeats, 6);
    EXPECT_EQ(o.sampleRate, 44100);
    EXPECT_EQ(o.soundfont, "/x/y.sf2");
}

TEST(CommandLine, ExportsAloneAndRendersTextToTheEndOfItsRecording)
{
    // The text process needs neither --repeats nor --duration, and --export-midi alone still picks
    // the Render front end.
    const ParsedCommandLine parsed = parse({"--export-midi", "t.mid", "--process", "text"});
    ASSERT_TRUE(parsed.error.empty()) << parsed.error;
    EXPECT_EQ(parsed.options.frontEnd, FrontEnd::Render);
    EXPECT_TRUE(parsed.options.renderTo.empty());
    // Both lengths stay unset, so the length is left to the process itself.
    EXPECT_FALSE(parsed.options.repeats || parsed.options.durationSeconds);
}

TEST(CommandLine, PlaysWithMidiOutOptions)
{
    const ParsedCommandLine parsed =
        parse({"--play", "bar-by-bar", "--midi-out", "synth:in", "--midi-channel", "16", "--no-program-change",
               "--piano", "--audio-driver", "pulseaudio", "--latency", "30.5"});
    ASSERT_TRUE(parsed.error.empty()) << parsed.error;
    const CommandLineOptions& o = parsed.options;
    EXPECT_EQ(o.frontEnd, FrontEnd::Play);
    EXPECT_EQ(o.process->id, ProcessId::BarByBar);
    EXPECT_TRUE(o.midiOut.enabled);
    EXPECT_EQ(o.midiOut.port, "synth:in");
    EXPECT_EQ(o.midiOut.channel, 16);
    EXPECT_FALSE(o.midiOut.programChange);
    EXPECT_TRUE(o.midiOut.keepPiano);
    EXPECT_EQ(o.audioDriver, "pulseaudio");
    EXPECT_EQ(o.latencyMs, 30.5);
}

TEST(CommandLine, MidiOutWithoutAPortTakesNoArgumentThatIsAnOption)
{
    // When the next argument is an option, --midi-out takes no port, and "--seed 5" is still read
    // as its own option; the channel then defaults to 1.
    const ParsedCommandLine parsed = parse({"--midi-out", "--seed", "5"});
    ASSERT_TRUE(parsed.error.empty()) << parsed.error;
    EXPECT_TRUE(parsed.options.midiOut.enabled);
    EXPECT_TRUE(parsed.options.midiOut.port.empty());
    EXPECT_EQ(parsed.options.midiOut.channel, 1);
    EXPECT_EQ(parsed.options.seed, 5u);
}

TEST(CommandLine, PassesTheToolkitsOwnOptionsToTheWindow)
{
    // Single-dash options go to the toolkit in their order, each with the value that follows it
    // ("offscreen" after "-platform"), while the program's own --seed between them is still
    // parsed.
    const ParsedCommandLine parsed = parse({"-platform", "offscreen", "--seed", "9", "-reverse"});
    ASSERT_TRUE(parsed.error.empty()) << parsed.error;
    EXPECT_EQ(parsed.options.frontEnd, FrontEnd::Window);
    EXPECT_EQ(parsed.options.toolkitArguments, (std::vector<std::string>{"-platform", "offscreen", "-reverse"}));
    // ToolkitArguments rebuilds an argc/argv with the program name first: 1 name + 3 arguments
    // gives argc 4, and argv[4] is the terminating nullptr.
    ToolkitArguments toolkit("loopwright10", parsed.options.toolkitArguments);
    ASSERT_EQ(toolkit.argc(), 4);
    EXPECT_STREQ(toolkit.argv()[0], "loopwright10");
    EXPECT_STREQ(toolkit.argv()[2], "offscreen");
    EXPECT_EQ(toolkit.argv()[4], nullptr);
}

TEST(CommandLine, ReadsEachNumberAtTheEdgesOfItsRange)
{
    // Every call starts from a render line that lacks only its length, so each added argument is
    // the only thing tested.
    const auto render = [](std::vector<std::string> more) {
        std::vector<std::string> args{"--render", "a.wav", "--process", "restart"};
        args.insert(args.end(), more.begin(), more.end());
        return parse(args);
    };
    // Rate 8000 and seed 0 are the lowest values taken.
    const ParsedCommandLine lowest = render({"--repeats", "1", "--rate", "8000", "--seed", "0"});
    ASSERT_TRUE(lowest.error.empty()) << lowest.error;
    EXPECT_EQ(lowest.options.sampleRate, 8000);
    EXPECT_EQ(lowest.options.seed, 0u);
    const ParsedCommandLine highest =
        render({"--repeats", "9223372036854775807", "--rate", "96000", "--seed", "18446744073709551615"});
    ASSERT_TRUE(highest.error.empty()) << highest.error;
    EXPECT_EQ(highest.options.repeats, 9223372036854775807);
    EXPECT_EQ(highest.options.sampleRate, 96000);
    EXPECT_EQ(highest.options.seed, 18446744073709551615u);
    // With --duration given, repeats stays unset; the two lengths exclude each other.
    const ParsedCommandLine seconds = render({"--duration=2.5"});
    ASSERT_TRUE(seconds.error.empty()) << seconds.error;
    EXPECT_EQ(seconds.options.durationSeconds, 2.5);
    EXPECT_FALSE(seconds.options.repeats);
    // Exponent notation is taken; "1e-3" and 0.001 round to the same double, so exact equality
    // holds.
    const ParsedCommandLine tiny = render({"--duration", "1e-3"});
    ASSERT_TRUE(tiny.error.empty()) << tiny.error;
    EXPECT_EQ(tiny.options.durationSeconds, 0.001);
}

TEST(CommandLine, TakesTheOutputTypeWhateverItsCase)
{
    // The output type is matched whatever the letters' case, and renderTo keeps the file name
    // exactly as given.
    for (const char* file : {"A.WAV", "b.Flac", "c.oGG"}) {
        const ParsedCommandLine parsed = parse({"--render", file, "--process", "slow", "--repeats", "1"});
        EXPECT_TRUE(parsed.error.empty()) << file << ": " << parsed.error;
        EXPECT_EQ(parsed.options.renderTo, file);
    }
}

TEST(CommandLine, PlaysTheProcessNamedEitherWayForALength)
{
    // The process named as --play's own value.
    const ParsedCommandLine byName = parse({"--play", "restart", "--repeats", "3", "--seed", "7"});
    ASSERT_TRUE(byName.error.empty()) << byName.error;
    EXPECT_EQ(byName.options.frontEnd, FrontEnd::Play);
    EXPECT_EQ(byName.options.process->id, ProcessId::Restart);
    EXPECT_EQ(byName.options.repeats, 3);

    // Bare --play followed by --process names the process the other way, here with a length in
    // seconds.
    const ParsedCommandLine byOption = parse({"--play", "--process", "fast", "--duration", "90"});
    ASSERT_TRUE(byOption.error.empty()) << byOption.error;
    EXPECT_EQ(byOption.options.frontEnd, FrontEnd::Play);
    EXPECT_EQ(byOption.options.process->id, ProcessId::Fast);
    EXPECT_EQ(byOption.options.durationSeconds, 90.0);

    // --process may come before --play and in "=" form; no length is needed.
    const ParsedCommandLine inline_ = parse({"--process=text", "--play"});
    ASSERT_TRUE(inline_.error.empty()) << inline_.error;
    EXPECT_EQ(inline_.options.process->id, ProcessId::Text);
    EXPECT_FALSE(inline_.options.repeats || inline_.options.durationSeconds);
}

// Each refusal's hint, followed, leads to a command line that is taken.
TEST(CommandLine, EveryHintLeadsToACommandLineThatWorks)
{
    // Each step follows the hint in the previous error until the line is accepted: --play instead
    // of --render, then --midi-out added.
    const std::vector<std::string> render{"--render", "a.wav", "--process", "medium", "--repeats", "1"};
    std::vector<std::string> args = render;
    args.insert(args.end(), {"--midi-channel", "3"});
    // parse is called again only to print the error when the check fails.
    EXPECT_NE(parse(args).error.find("goes with --midi-out, which goes with --play or the window"), std::string::npos)
        << parse(args).error;
    // Followed: --play instead of --render.
    args = {"--play", "medium", "--midi-channel", "3"};
    EXPECT_NE(parse(args).error.find("goes with --midi-out"), std::string::npos) << parse(args).error;
    // Followed: with --midi-out.
    args.push_back("--midi-out");
    const ParsedCommandLine taken = parse(args);
    ASSERT_TRUE(taken.error.empty()) << taken.error;
    EXPECT_EQ(taken.options.midiOut.channel, 3);

    // --process without a front end, then with --play, as it says.
    EXPECT_NE(parse({"--process", "slow"}).error.find("--play"), std::string::npos);
    EXPECT_TRUE(parse({"--process", "slow", "--play"}).error.empty()) << parse({"--process", "slow", "--play"}).error;
    // --play without a process: the names it lists are taken.
    EXPECT_NE(parse({"--play"}).error.find("bar-by-bar"), std::string::npos);
    EXPECT_TRUE(parse({"--play", "bar-by-bar"}).error.empty());
}

TEST(CommandLine, HelpAndVersionAnswerBeforeAnyOtherCheck)
{
    // Each line holds something that would otherwise be refused (an unknown option, an .mp3
    // output, a non-numeric seed), and "-h" counts as --help; with --help before --version the
    // result is still Help.
    const std::vector<std::vector<std::string>> helps{{"--bogus", "--help"},
                                                      {"--render", "a.mp3", "-h"},
                                                      {"--help", "--play"},
                                                      {"--help", "--version"},
                                                      {"--seed", "x", "--help"}};
    for (const auto& args : helps) {
        const ParsedCommandLine parsed = parse(args);
        EXPECT_TRUE(parsed.error.empty()) << args.front() << ": " << parsed.error;
        EXPECT_EQ(parsed.options.frontEnd, FrontEnd::Help) << args.front();
    }
    // --version likewise wins over a channel outside 1..16.
    const ParsedCommandLine version = parse({"--midi-channel", "99", "--version"});
    EXPECT_TRUE(version.error.empty()) << version.error;
    EXPECT_EQ(version.options.frontEnd, FrontEnd::Version);
}

TEST(CommandLine, AnErrorIsOneLineThatSaysWhereToLook)
{
    // errorLine prefixes the program name and appends the hint and a newline.
    EXPECT_EQ(errorLine("unknown option '--x'"), "loopwright10: unknown option '--x' (see --help)\n");
}

TEST(CommandLine, HelpFitsEightyColumnsAndEndsWithThreeExamples)
{
    const std::string help = helpText();
    std::vector<std::string> lines;
    // Each line is the text up to its '\n', without the newline.
    for (std::size_t from = 0; from < help.size();) {
        const std::size_t end = help.find('\n', from);
        lines.push_back(help.substr(from, end - from));
        from = end + 1;
    }
    for (const std::string& line : lines)
        EXPECT_LE(line.size(), 80u) << line;
    // The last four lines must be the "Examples:" heading and three examples.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[lines.size() - 4], "Examples:");
    for (std::size_t i = lines.size() - 3; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].rfind("  loopwright10 --", 0), 0u) << lines[i];
        // Each example is a command line the program takes.
        std::vector<std::string> args;
        // Column 15 is just past "  loopwright10 " (2 spaces, 12 letters, 1 space). Words are
        // split on single spaces, and npos is clamped to the line's length so the last word is
        // taken too; an example therefore cannot hold an argument containing a space.
        for (std::size_t from = 15; from < lines[i].size();) {
            const std::size_t end = std::min(lines[i].find(' ', from), lines[i].size());
            args.push_back(lines[i].substr(from, end - from));
            from = end + 1;
        }
        EXPECT_TRUE(parse(args).error.empty()) << lines[i] << ": " << parse(args).error;
    }
}

TEST(CommandLine, ListsEachProcessWithItsNameInTheWindow)
{
    // The process name fills a column 13 wide after a two-space indent, so "window:" and any
    // continuation line start 15 characters in.
    const std::string list = processListText();
    // The names on the command line, and the window's rows beside them.
    EXPECT_NE(list.find("  slow         window: slow down speed 1 (slow)\n"
                        "               each step grows by 1/16 a repeat, the bass by 5\n"),
              std::string::npos)
        << list;
    EXPECT_NE(list.find("  bar-by-bar   window: slow down bar by bar\n"), std::string::npos) << list;
    EXPECT_NE(list.find("  text         window: slow down speed 1 (slow), with \"text\" chosen\n"), std::string::npos)
        << list;
    // A summary too long for the line goes on under itself.
    EXPECT_NE(list.find("shrinks by 1/4\n               (never below 62.5 ms)\n"), std::string::npos) << list;
    // The check is not limited to the rows named above: every table entry's menu text must appear.
    for (const ProcessEntry& e : processTable())
        EXPECT_NE(list.find("window: " + std::string(e.menuText)), std::string::npos) << e.commandName;
}

TEST(CommandLine, HelpNamesEveryOptionAndEveryProcess)
{
    const std::string help = helpText();
    // Each option must appear somewhere in the help.
    for (const char* option :
         {"--render", "--export-midi", "--process", "--repeats", "--duration", "--rate", "--play", "--seed",
          "--soundfont", "--audio-driver", "--latency", "--midi-out", "--list-midi-outputs", "--midi-channel",
          "--no-program-change", "--piano", "--list-processes", "--help", "--version"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
    // A process name must stand with two spaces before and one after, so a name found only inside
    // a longer word does not count.
    for (const ProcessEntry& e : processTable())
        EXPECT_NE(help.find("  " + std::string(e.commandName) + " "), std::string::npos) << e.commandName;
}

} // namespace
} // namespace lw
