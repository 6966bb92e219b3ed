#include "processes/ProcessTable.h"
#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace lw {
namespace {

ParsedCommandLine parse(std::vector<std::string> args)
{
    args.insert(args.begin(), "loopwright10");
    std::vector<const char*> argv;
    for (const auto& a : args)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);
    return parseCommandLine(static_cast<int>(args.size()), argv.data());
}

struct BadCase {
    std::string name;
    std::vector<std::string> args;
    std::string says; // a part of the one-line message
};

void PrintTo(const BadCase& c, std::ostream* os)
{
    *os << c.name;
}

class BadCommandLine : public testing::TestWithParam<BadCase> {};

TEST_P(BadCommandLine, IsRefusedWithOneLineThatSaysWhy)
{
    const ParsedCommandLine parsed = parse(GetParam().args);
    EXPECT_NE(parsed.error.find(GetParam().says), std::string::npos) << parsed.error;
    EXPECT_EQ(parsed.error.find('\n'), std::string::npos) << parsed.error;
}

INSTANTIATE_TEST_SUITE_P(Cases, BadCommandLine,
    testing::Values(
        BadCase{"UnknownOption", {"--bogus"}, "unknown option '--bogus'"},
        BadCase{"StrayArgument", {"medium"}, "unexpected argument 'medium'"},
        BadCase{"UnknownProcess", {"--render", "a.wav", "--process", "fastest", "--repeats", "1"},
                "unknown process 'fastest'"},
        BadCase{"UnknownPlayProcess", {"--play", "nope"}, "unknown process 'nope' for --play"},
        BadCase{"ZeroRepeats", {"--render", "a.wav", "--process", "medium", "--repeats", "0"}, "--repeats"},
        BadCase{"NegativeRepeats", {"--render", "a.wav", "--process", "medium", "--repeats", "-3"}, "--repeats"},
        BadCase{"RepeatsNotANumber", {"--render", "a.wav", "--process", "medium", "--repeats", "4x"}, "'4x'"},
        BadCase{"ZeroDuration", {"--render", "a.wav", "--process", "medium", "--duration", "0"}, "--duration"},
        BadCase{"UnknownOutputType", {"--render", "a.mp3", "--process", "medium", "--repeats", "1"},
                "unknown output type"},
        BadCase{"NoOutputType", {"--render", "piece", "--process", "medium", "--repeats", "1"},
                "unknown output type"},
        BadCase{"RenderWithoutProcess", {"--render", "a.wav", "--repeats", "1"}, "--process NAME"},
        BadCase{"RenderWithoutLength", {"--render", "a.wav", "--process", "medium"}, "--repeats N or --duration"},
        BadCase{"RepeatsAndDuration",
                {"--render", "a.wav", "--process", "medium", "--repeats", "1", "--duration", "3"}, "not both"},
        BadCase{"RateOutOfRange", {"--render", "a.wav", "--process", "medium", "--repeats", "1", "--rate", "200000"},
                "--rate"},
        BadCase{"RepeatsWithoutRender", {"--repeats", "2"}, "goes with --render"},
        BadCase{"ProcessWithPlay", {"--play", "medium", "--process", "fast"}, "--play NAME"},
        BadCase{"RenderAndPlay", {"--render", "a.wav", "--process", "medium", "--repeats", "1", "--play", "slow"},
                "choose one of"},
        BadCase{"MissingValue", {"--render"}, "--render needs a value"},
        BadCase{"SeedNotANumber", {"--seed", "seven"}, "--seed"},
        BadCase{"MidiChannelZero", {"--midi-out", "--midi-channel", "0"}, "--midi-channel"},
        BadCase{"MidiChannelSeventeen", {"--midi-out", "--midi-channel", "17"}, "--midi-channel"},
        BadCase{"MidiChannelWithoutMidiOut", {"--midi-channel", "3"}, "goes with --midi-out"},
        BadCase{"MidiOutWithRender", {"--render", "a.wav", "--process", "medium", "--repeats", "1", "--midi-out"},
                "--midi-out goes with"},
        BadCase{"FlagWithValue", {"--piano=yes", "--midi-out"}, "takes no value"},
        BadCase{"ToolkitOptionWithRender",
                {"--render", "a.wav", "--process", "medium", "--repeats", "1", "-platform", "offscreen"},
                "option of the window"}),
    [](const testing::TestParamInfo<BadCase>& info) { return info.param.name; });

TEST(CommandLine, WithoutOptionsOpensTheWindow)
{
    const ParsedCommandLine parsed = parse({});
    EXPECT_TRUE(parsed.error.empty());
    EXPECT_EQ(parsed.options.frontEnd, FrontEnd::Window);
    EXPECT_FALSE(parsed.options.seed.has_value());
}

TEST(CommandLine, ReadsARenderWithEveryValue)
{
    const ParsedCommandLine parsed = parse({"--render", "out/piece.flac", "--process", "interrupted", "--seed=3",
                                            "--repeats", "6", "--rate", "44100", "--export-midi", "piece.mid",
                                            "--soundfont", "/x/y.sf2"});
    ASSERT_TRUE(parsed.error.empty()) << parsed.error;
    const CommandLineOptions& o = parsed.options;
    EXPECT_EQ(o.frontEnd, FrontEnd::Render);
    EXPECT_EQ(o.renderTo, "out/piece.flac");
    EXPECT_EQ(o.exportMidiTo, "piece.mid");
    ASSERT_NE(o.process, nullptr);
    EXPECT_EQ(o.process->id, ProcessId::Interrupted);
    EXPECT_EQ(o.seed, 3u);
    EXPECT_EQ(o.repeats, 6);
    EXPECT_EQ(o.sampleRate, 44100);
    EXPECT_EQ(o.soundfont, "/x/y.sf2");
}

TEST(CommandLine, ExportsAloneAndRendersTextToTheEndOfItsRecording)
{
    const ParsedCommandLine parsed = parse({"--export-midi", "t.mid", "--process", "text"});
    ASSERT_TRUE(parsed.error.empty()) << parsed.error;
    EXPECT_EQ(parsed.options.frontEnd, FrontEnd::Render);
    EXPECT_TRUE(parsed.options.renderTo.empty());
    EXPECT_FALSE(parsed.options.repeats || parsed.options.durationSeconds);
}

TEST(CommandLine, PlaysWithMidiOutOptions)
{
    const ParsedCommandLine parsed = parse({"--play", "bar-by-bar", "--midi-out", "synth:in", "--midi-channel", "16",
                                            "--no-program-change", "--piano", "--audio-driver", "pulseaudio"});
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
}

TEST(CommandLine, MidiOutWithoutAPortTakesNoArgumentThatIsAnOption)
{
    const ParsedCommandLine parsed = parse({"--midi-out", "--seed", "5"});
    ASSERT_TRUE(parsed.error.empty()) << parsed.error;
    EXPECT_TRUE(parsed.options.midiOut.enabled);
    EXPECT_TRUE(parsed.options.midiOut.port.empty());
    EXPECT_EQ(parsed.options.midiOut.channel, 1);
    EXPECT_EQ(parsed.options.seed, 5u);
}

TEST(CommandLine, PassesTheToolkitsOwnOptionsToTheWindow)
{
    const ParsedCommandLine parsed = parse({"-platform", "offscreen", "--seed", "9", "-reverse"});
    ASSERT_TRUE(parsed.error.empty()) << parsed.error;
    EXPECT_EQ(parsed.options.frontEnd, FrontEnd::Window);
    EXPECT_EQ(parsed.options.toolkitArguments, (std::vector<std::string>{"-platform", "offscreen", "-reverse"}));
    ToolkitArguments toolkit("loopwright10", parsed.options.toolkitArguments);
    ASSERT_EQ(toolkit.argc(), 4);
    EXPECT_STREQ(toolkit.argv()[0], "loopwright10");
    EXPECT_STREQ(toolkit.argv()[2], "offscreen");
    EXPECT_EQ(toolkit.argv()[4], nullptr);
}

TEST(CommandLine, HelpNamesEveryOptionAndEveryProcess)
{
    const std::string help = helpText();
    for (const char* option : {"--render", "--export-midi", "--process", "--repeats", "--duration", "--rate", "--play",
                               "--seed", "--soundfont", "--audio-driver", "--midi-out", "--list-midi-outputs",
                               "--midi-channel", "--no-program-change", "--piano", "--list-processes", "--help",
                               "--version"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
    for (const ProcessEntry& e : processTable())
        EXPECT_NE(help.find("  " + std::string(e.commandName) + " "), std::string::npos) << e.commandName;
}

} // namespace
} // namespace lw
