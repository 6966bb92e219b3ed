// The render and the export as a user runs them: the program itself, on
// files in a folder of the test's own.
#include "frontends/ProgramRun.h"
#include "processes/BarByBarSlowDown.h"
#include "processes/DrawnSlowDowns.h"
#include "processes/ProcessThread.h"
#include "processes/RandomSource.h"
#include "score/NoteLock.h"
#include "score/Performer.h"
#include "score/ProcessStopped.h"
#include "score/StopSignal.h"
#include "support/RecordingNotePlayer.h"
#include "support/TestClocks.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <thread>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <ostream>
#include <regex>

namespace lw::test {
namespace {

// A Standard MIDI File read back by its own rules, knowing nothing of the
// program's writer.
struct MidiEvent {
    std::uint64_t tick;
    std::vector<std::uint8_t> bytes; // status and data, or FF type data for a meta event
};
struct MidiFile {
    int format = -1;
    int tracks = 0;
    int division = 0;
    std::vector<MidiEvent> events;
};

MidiFile readMidi(const std::string& data)
{
    MidiFile file;
    std::size_t at = 0;
    auto u = [&](int bytes) {
        std::uint32_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v = (v << 8) | static_cast<std::uint8_t>(data.at(at++));
        return v;
    };
    auto vlq = [&] {
        std::uint64_t v = 0;
        std::uint8_t b = 0;
        do {
            b = static_cast<std::uint8_t>(data.at(at++));
            v = (v << 7) | (b & 0x7F);
        } while (b & 0x80);
        return v;
    };
    if (data.substr(0, 4) != "MThd")
        return file;
    at = 4;
    const std::uint32_t headerLength = u(4);
    file.format = static_cast<int>(u(2));
    file.tracks = static_cast<int>(u(2));
    file.division = static_cast<int>(u(2));
    at = 8 + headerLength;
    if (data.substr(at, 4) != "MTrk")
        return file;
    at += 4;
    const std::uint32_t trackLength = u(4);
    const std::size_t end = at + trackLength;
    std::uint64_t tick = 0;
    std::uint8_t running = 0;
    while (at < end) {
        tick += vlq();
        MidiEvent e{tick, {}};
        std::uint8_t status = static_cast<std::uint8_t>(data.at(at));
        if (status == 0xFF) {
            ++at;
            const std::uint8_t type = static_cast<std::uint8_t>(data.at(at++));
            const std::uint64_t length = vlq();
            e.bytes = {0xFF, type};
            for (std::uint64_t i = 0; i < length; ++i)
                e.bytes.push_back(static_cast<std::uint8_t>(data.at(at++)));
        } else {
            if (status & 0x80)
                ++at, running = status;
            else
                status = running;
            e.bytes = {status};
            const int dataBytes = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
            for (int i = 0; i < dataBytes; ++i)
                e.bytes.push_back(static_cast<std::uint8_t>(data.at(at++)));
        }
        file.events.push_back(e);
    }
    return file;
}

// The interrupted process's calls on a virtual clock, seeded as the program
// is with --seed; stopped after `calls` calls.
std::vector<NoteCall> interruptedCalls(std::uint64_t seed, std::size_t calls)
{
    VirtualClock clock;
    StopSignal stop;
    RecordingNotePlayer player;
    player.setHook([&](std::size_t made) {
        if (made >= calls)
            stop.raise();
    });
    NoteLock notes([&player]() -> NotePlayer* { return &player; }, clock);
    SeededRandomSource random(seed);
    const std::atomic<bool> stopEnabled{true};
    Performer p(notes, stop, clock);
    try {
        playInterruptedSlowDown(p, random, stopEnabled);
    } catch (const ProcessStopped&) {
    }
    return player.calls();
}

TEST(ExportedMidiFile, ReadBackGivesTheRoutinesCallsAndTimesExactly)
{
    ScratchFolder folder;
    const ProgramResult run =
        runProgram({"--export-midi", "piece.mid", "--process", "interrupted", "--seed", "3", "--repeats", "6"},
                   folder.path());
    ASSERT_EQ(run.status, 0) << run.stderrText;
    const MidiFile midi = readMidi(readFile(folder.path() / "piece.mid"));
    EXPECT_EQ(midi.format, 0);
    EXPECT_EQ(midi.tracks, 1);
    EXPECT_EQ(midi.division, 1000);
    ASSERT_GE(midi.events.size(), 4u);
    // A tempo of 1000 microseconds a quarter: one tick is one microsecond.
    EXPECT_EQ(midi.events[0].bytes, (std::vector<std::uint8_t>{0xFF, 0x51, 0x00, 0x03, 0xE8}));
    EXPECT_EQ(midi.events[1].bytes, (std::vector<std::uint8_t>{0xC0, 0x00}));
    EXPECT_EQ(midi.events.back().bytes, (std::vector<std::uint8_t>{0xFF, 0x2F}));

    const std::vector<MidiEvent> notes(midi.events.begin() + 2, midi.events.end() - 1);
    ASSERT_GT(notes.size(), 128u);
    const std::size_t played = notes.size() - 128;
    const auto routine = interruptedCalls(3, played + 1);
    ASSERT_EQ(routine.size(), played + 1);
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const MidiEvent& e = notes[i];
        ASSERT_EQ(e.bytes.size(), 3u);
        ASSERT_EQ(e.bytes[0], 0x90) << "event " << i;
        if (i < played) {
            EXPECT_EQ(e.bytes[1], routine[i].note) << "call " << i;
            EXPECT_EQ(e.bytes[2], routine[i].velocity) << "call " << i;
            EXPECT_EQ(static_cast<double>(e.tick), routine[i].dueMicros) << "call " << i;
        } else {
            // The final release of every note, when the sixth repeat ends:
            // where the routine strikes the seventh's first note.
            EXPECT_EQ(e.bytes[1], i - played);
            EXPECT_EQ(e.bytes[2], 0);
            EXPECT_EQ(static_cast<double>(e.tick), routine.back().dueMicros);
        }
    }
}

std::uint64_t seedTold(const std::string& messages)
{
    std::smatch m;
    EXPECT_TRUE(std::regex_search(messages, m, std::regex("seed ([0-9]+)"))) << messages;
    return m.empty() ? 0 : std::stoull(m[1]);
}

TEST(RenderSeed, SameSeedGivesTheSameBytesAndNoSeedDrawsAFreshOneThatIsTold)
{
    ScratchFolder folder;
    for (const char* name : {"a.wav", "b.wav"})
        ASSERT_EQ(runProgram({"--render", name, "--process", "interrupted", "--seed", "7", "--repeats", "2"},
                             folder.path())
                      .status,
                  0);
    const std::string a = readFile(folder.path() / "a.wav");
    EXPECT_GT(a.size(), 1000u);
    EXPECT_TRUE(a == readFile(folder.path() / "b.wav")) << "two renders with --seed 7 differ";

    // Without a seed each run draws its own, says which, and that seed makes
    // the same performance again.
    const ProgramResult first =
        runProgram({"--export-midi", "c.mid", "--process", "bar-by-bar", "--repeats", "3"}, folder.path());
    const ProgramResult second =
        runProgram({"--export-midi", "d.mid", "--process", "bar-by-bar", "--repeats", "3"}, folder.path());
    ASSERT_EQ(first.status, 0);
    ASSERT_EQ(second.status, 0);
    const std::uint64_t seed = seedTold(first.stderrText);
    EXPECT_NE(seed, seedTold(second.stderrText));
    ASSERT_EQ(runProgram({"--export-midi", "e.mid", "--process", "bar-by-bar", "--repeats", "3", "--seed",
                          std::to_string(seed)},
                         folder.path())
                  .status,
              0);
    EXPECT_TRUE(readFile(folder.path() / "c.mid") == readFile(folder.path() / "e.mid"));
}

struct SoundFileInfo {
    std::int64_t frames = 0;
    int sampleRate = 0;
    int channels = 0;
};

SoundFileInfo soundFileInfo(const std::filesystem::path& file)
{
    SF_INFO info{};
    SNDFILE* f = sf_open(file.c_str(), SFM_READ, &info);
    if (!f)
        return {};
    sf_close(f);
    return {info.frames, info.samplerate, info.channels};
}

TEST(RenderText, EndsInTheRepeatInWhichItsRecordingRanOutThenLetsTheReleaseRing)
{
    ScratchFolder folder;
    const ProgramResult run =
        runProgram({"--render", "text.wav", "--export-midi", "text.mid", "--process", "text", "--rate", "8000"},
                   folder.path());
    ASSERT_EQ(run.status, 0) << run.stderrText;

    const SoundFileInfo recording = soundFileInfo(LW_RECORDING);
    ASSERT_GT(recording.frames, 0);
    const double recordingSeconds = static_cast<double>(recording.frames) / recording.sampleRate;

    // The slow process's repeats, by its own rule: each 64 steps, each step
    // a sixteenth longer after every repeat.
    std::vector<double> repeatStarts{0.0};
    std::int64_t delay = 175000;
    while (repeatStarts.back() < recordingSeconds) {
        repeatStarts.push_back(repeatStarts.back() + 64 * delay * 1e-6);
        delay = static_cast<std::int64_t>(static_cast<double>(delay) + static_cast<double>(delay) / 16.0);
    }
    const double end = repeatStarts.back(); // the first repeat that begins with the recording over
    ASSERT_LT(repeatStarts[repeatStarts.size() - 2], recordingSeconds);

    // The performance ends there: its last calls are the 128 releases.
    const MidiFile midi = readMidi(readFile(folder.path() / "text.mid"));
    ASSERT_GT(midi.events.size(), 131u);
    const MidiEvent& lastRelease = midi.events[midi.events.size() - 2];
    EXPECT_EQ(lastRelease.bytes, (std::vector<std::uint8_t>{0x90, 127, 0}));
    EXPECT_EQ(static_cast<double>(lastRelease.tick), std::round(end * 1e6));

    // The sound holds the whole recording and the last repeat, then at most
    // three seconds of release.
    const SoundFileInfo sound = soundFileInfo(folder.path() / "text.wav");
    EXPECT_EQ(sound.sampleRate, 8000);
    EXPECT_EQ(sound.channels, 2);
    const double seconds = static_cast<double>(sound.frames) / sound.sampleRate;
    EXPECT_GT(seconds, end);
    EXPECT_LE(seconds, end + 3.0 + 0.1);
}

TEST(RenderInterrupted, ByCtrlCLeavesNoFileAndSaysSo)
{
    ScratchFolder folder;
    const auto errors = folder.path().string() + ".stderr";
    // Twelve repeats of fast are a quarter of an hour of music: far more
    // than is rendered before the signal comes.
    const int pid = startProgram({"--render", "long.wav", "--export-midi", "long.mid", "--process", "fast",
                                  "--repeats", "12"},
                                 folder.path(), {}, errors);
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_EQ(::kill(pid, SIGINT), 0);
    EXPECT_EQ(waitForProgram(pid), 128 + SIGINT);
    EXPECT_NE(readFile(errors).find("interrupted by Ctrl+C; no file written"), std::string::npos)
        << readFile(errors);
    std::filesystem::remove(errors);
    EXPECT_TRUE(folder.entries().empty());
}

struct ErrorCase {
    std::string name;
    std::vector<std::string> args;
    std::string says;
};

void PrintTo(const ErrorCase& c, std::ostream* os)
{
    *os << c.name;
}

class RenderRefused : public testing::TestWithParam<ErrorCase> {};

TEST_P(RenderRefused, WithItsMessageAndStatus2AndLeavesNoFile)
{
    ScratchFolder folder;
    // Something that is no soundfont, and a file where a folder is wanted.
    std::ofstream(folder.path() / "notes.txt") << "not a soundfont\n";
    const std::vector<std::string> before = folder.entries();

    const ProgramResult run = runProgram(GetParam().args, folder.path());
    EXPECT_EQ(run.status, 2) << run.stderrText;
    const std::string firstLine = run.stderrText.substr(0, run.stderrText.find('\n'));
    EXPECT_NE(firstLine.find(GetParam().says), std::string::npos) << run.stderrText;
    EXPECT_EQ(folder.entries(), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, RenderRefused,
    testing::Values(
        ErrorCase{"UnknownProcess", {"--render", "a.wav", "--process", "slowest", "--repeats", "2"},
                  "unknown process 'slowest'"},
        ErrorCase{"ZeroRepeats", {"--render", "a.wav", "--process", "medium", "--repeats", "0"}, "--repeats"},
        ErrorCase{"NegativeRepeats", {"--export-midi", "a.mid", "--process", "medium", "--repeats", "-1"},
                  "--repeats"},
        ErrorCase{"UnknownOutputType", {"--render", "a.mp3", "--process", "medium", "--repeats", "2"},
                  "unknown output type"},
        ErrorCase{"MissingFolder", {"--render", "gone/a.wav", "--process", "medium", "--repeats", "2"},
                  "does not exist"},
        ErrorCase{"FolderIsAFile", {"--export-midi", "notes.txt/a.mid", "--process", "medium", "--repeats", "2"},
                  "is not a folder"},
        ErrorCase{"SoundfontThatDoesNotLoad",
                  {"--render", "a.wav", "--process", "medium", "--repeats", "2", "--soundfont", "notes.txt"},
                  "is not a soundfont"},
        ErrorCase{"MissingSoundfont",
                  {"--render", "a.wav", "--process", "medium", "--repeats", "2", "--soundfont", "none.sf2"},
                  "does not exist"},
        ErrorCase{"UnknownOption", {"--render", "a.wav", "--process", "medium", "--repeats", "2", "--loud"},
                  "unknown option '--loud'"},
        ErrorCase{"StrayArgument", {"--render", "a.wav", "--process", "medium", "--repeats", "2", "b.wav"},
                  "unexpected argument 'b.wav'"}),
    [](const testing::TestParamInfo<ErrorCase>& info) { return info.param.name; });

} // namespace
} // namespace lw::test
