// The render and the export as a user runs them: the program itself, on
// files in a folder of the test's own.
#include "audio/DecodedAudio.h"
#include "frontends/ProgramRun.h"
#include "frontends/RenderMidiReader.h"
#include "processes/BarByBarSlowDown.h"
#include "processes/DrawnSlowDowns.h"
#include "processes/ProcessThread.h"
#include "processes/RandomSource.h"
#include "render/MidiFile.h"
#include "render/Performance.h"
#include "score/NoteLock.h"
#include "score/Performer.h"
#include "score/ProcessStopped.h"
#include "score/StopSignal.h"
#include "support/RecordingNotePlayer.h"
#include "support/TestClocks.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <ostream>
#include <regex>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace lw::test {
namespace {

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
    const ProgramResult run = runProgram(
        {"--export-midi", "piece.mid", "--process", "interrupted", "--seed", "3", "--repeats", "6"}, folder.path());
    ASSERT_EQ(run.status, 0) << run.stderrText;
    const MidiFile midi = readMidi(readFile(folder.path() / "piece.mid"));
    EXPECT_EQ(midi.problem, "");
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

// The bar-by-bar process's calls on a virtual clock with the program's
// seeding; stopped after `calls` calls.
std::vector<NoteCall> barByBarCalls(std::uint64_t seed, std::size_t calls)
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
    Performer p(notes, stop, clock);
    try {
        playBarByBarSlowDown(p, random);
    } catch (const ProcessStopped&) {
    }
    return player.calls();
}

void expectCallsOf(const std::vector<MidiEvent>& notes, const std::vector<NoteCall>& routine);

// Waits longer than a delta time holds (0x0FFFFFFF ticks, 4.5 minutes):
// carried over empty text events, every delta within four bytes, every
// note at its tick.
TEST(ExportedMidiFile, CarriesWaitsLongerThanADeltaHoldsOverEmptyTextEvents)
{
    constexpr double kLongestDelta = 0x0FFFFFFF;
    render::Performance performance;
    performance.calls = {{60, 100, 0.0},
                         {60, 0, kLongestDelta},
                         {61, 100, 2 * kLongestDelta + 1},
                         {61, 0, 5 * kLongestDelta + 7},
                         {62, 100, 5 * kLongestDelta + 7}};
    const MidiFile midi = readMidi(render::standardMidiFile(performance));
    ASSERT_EQ(midi.problem, "");
    const std::vector<MidiEvent> notes = noteEventsOf(midi);
    ASSERT_EQ(notes.size(), performance.calls.size());
    for (std::size_t i = 0; i < notes.size(); ++i)
        EXPECT_EQ(static_cast<double>(notes[i].tick), performance.calls[i].dueMicros) << "call " << i;
    for (const MidiEvent& e : midi.events)
        if (e.bytes[0] == 0xFF && e.bytes[1] != 0x51 && e.bytes[1] != 0x2F) {
            EXPECT_EQ(e.bytes, (std::vector<std::uint8_t>{0xFF, 0x01})) << "only empty text events carry waits";
        }
}

std::vector<NoteCall> barByBarCalls(std::uint64_t seed, std::size_t calls);

// Five repeats of bar-by-bar with seed 1 take some 23 hours, the last steps
// over ten minutes each: the program's own export of them.
TEST(ExportedMidiFile, OfStepsLongerThanADeltaHoldsIsValidAndExact)
{
    ScratchFolder folder;
    const ProgramResult run = runProgram(
        {"--export-midi", "long.mid", "--process", "bar-by-bar", "--seed", "1", "--repeats", "5"}, folder.path());
    ASSERT_EQ(run.status, 0) << run.stderrText;
    const MidiFile midi = readMidi(readFile(folder.path() / "long.mid"));
    ASSERT_EQ(midi.problem, "");
    const std::vector<MidiEvent> notes = noteEventsOf(midi);
    std::uint64_t longest = 0;
    for (std::size_t i = 1; i < notes.size(); ++i)
        longest = std::max(longest, notes[i].tick - notes[i - 1].tick);
    EXPECT_GT(longest, 0x0FFFFFFFu) << "no step here needs carrying: the test no longer tests it";
    expectCallsOf(notes, barByBarCalls(1, notes.size()));
}

// A seed whose first two repeats of bar-by-bar draw at least three 5s among
// their eight draws: a performance that a render ignoring the seed makes by
// chance at most 0.2^3 x 0.8^5 of the time (1 in 380); a seed of only 1s
// to 4s would be matched 1 time in 6.
std::uint64_t seedWithThreeFives()
{
    for (std::uint64_t seed = 1;; ++seed) {
        SeededRandomSource random(seed);
        int fives = 0;
        for (int repeat = 0; repeat < 2; ++repeat) {
            const auto generator = random.newGenerator();
            for (int group = 0; group < 4; ++group)
                fives += generator->inRange(1, 5) == 5 ? 1 : 0;
        }
        if (fives >= 3)
            return seed;
    }
}

void expectCallsOf(const std::vector<MidiEvent>& notes, const std::vector<NoteCall>& routine)
{
    ASSERT_GT(notes.size(), 128u);
    const std::size_t played = notes.size() - 128;
    ASSERT_GE(routine.size(), played);
    for (std::size_t i = 0; i < played; ++i) {
        ASSERT_EQ(notes[i].bytes, (std::vector<std::uint8_t>{0x90, static_cast<std::uint8_t>(routine[i].note),
                                                             static_cast<std::uint8_t>(routine[i].velocity)}))
            << "call " << i;
        ASSERT_EQ(static_cast<double>(notes[i].tick), routine[i].dueMicros) << "call " << i;
    }
}

TEST(RenderSeed, SameSeedGivesTheSameBytesAndNoSeedDrawsAFreshOneThatIsTold)
{
    ScratchFolder folder;
    const std::string chosen = std::to_string(seedWithThreeFives());
    for (const char* name : {"a", "b"})
        ASSERT_EQ(runProgram({"--render", std::string(name) + ".wav", "--export-midi", std::string(name) + ".mid",
                              "--process", "bar-by-bar", "--seed", chosen, "--repeats", "2", "--rate", "8000"},
                             folder.path())
                      .status,
                  0);
    const std::string a = readFile(folder.path() / "a.wav");
    EXPECT_GT(a.size(), 1000u);
    EXPECT_TRUE(a == readFile(folder.path() / "b.wav")) << "two renders with --seed " << chosen << " differ";
    // And the draws are the seed's own: the performance is the routine's
    // with that seed, call for call.
    const MidiFile midi = readMidi(readFile(folder.path() / "a.mid"));
    ASSERT_EQ(midi.problem, "");
    const std::vector<MidiEvent> notes = noteEventsOf(midi);
    expectCallsOf(notes, barByBarCalls(std::stoull(chosen), notes.size()));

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

std::vector<float> leftChannelOf(const std::filesystem::path& file)
{
    SF_INFO info{};
    SNDFILE* f = sf_open(file.c_str(), SFM_READ, &info);
    if (!f)
        return {};
    std::vector<float> frames(static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels));
    sf_readf_float(f, frames.data(), info.frames);
    sf_close(f);
    std::vector<float> left;
    for (std::size_t i = 0; i < frames.size(); i += static_cast<std::size_t>(info.channels))
        left.push_back(frames[i]);
    return left;
}

TEST(RenderText, EndsInTheRepeatInWhichItsRecordingRanOutThenLetsTheReleaseRing)
{
    ScratchFolder folder;
    const ProgramResult run = runProgram(
        {"--render", "text.wav", "--export-midi", "text.mid", "--process", "text", "--rate", "8000"}, folder.path());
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
    EXPECT_EQ(midi.problem, "");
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

    // The recording is in the sound, at the device's volume (51 of 128): the
    // least-squares gain of the recording, decoded at the render's rate, in
    // the render's left channel (the piano is no echo of the speech).
    const audio::DecodeResult decoded = audio::decodeAudioFile(LW_RECORDING, 8000);
    ASSERT_TRUE(decoded.audio) << decoded.problem;
    const std::vector<float> left = leftChannelOf(folder.path() / "text.wav");
    const std::size_t n = std::min(left.size(), decoded.audio->frames());
    ASSERT_GT(n, 8000u * 10);
    double xy = 0, xx = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double x = decoded.audio->stereo[2 * i];
        xy += x * left[i];
        xx += x * x;
    }
    EXPECT_NEAR(xy / xx, 51.0 / 128.0, 0.03);
}

TEST(RenderInterrupted, ByCtrlCLeavesNoFileAndSaysSo)
{
    ScratchFolder folder;
    const auto errors = folder.path().string() + ".stderr";
    // Twelve repeats of fast are a quarter of an hour of music: far more
    // than is rendered before the signal comes.
    const int pid =
        startProgram({"--render", "long.wav", "--export-midi", "long.mid", "--process", "fast", "--repeats", "12"},
                     folder.path(), {}, errors);
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_EQ(::kill(pid, SIGINT), 0);
    EXPECT_EQ(waitForProgram(pid), 128 + SIGINT);
    EXPECT_NE(readFile(errors).find("interrupted by Ctrl+C; no file written"), std::string::npos) << readFile(errors);
    std::filesystem::remove(errors);
    EXPECT_TRUE(folder.entries().empty());
}

// What a folder holds, recursively, without following links: each entry's
// kind and its bytes or where it leads. A refused run leaves it as it was.
void snapshotInto(std::map<std::string, std::string>& seen, const std::filesystem::path& folder,
                  const std::string& prefix)
{
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = prefix + entry.path().filename().string();
        const auto status = entry.symlink_status();
        if (std::filesystem::is_symlink(status)) {
            seen[name] = "link to " + std::filesystem::read_symlink(entry.path()).string();
        } else if (std::filesystem::is_regular_file(status)) {
            seen[name] = "file: " + readFile(entry.path());
        } else if (std::filesystem::is_directory(status)) {
            seen[name] = "folder";
            snapshotInto(seen, entry.path(), name + "/");
        } else {
            seen[name] = "other";
        }
    }
}

std::map<std::string, std::string> snapshot(const std::filesystem::path& folder)
{
    std::map<std::string, std::string> seen;
    snapshotInto(seen, folder, "");
    return seen;
}

// Set-ups for the refused cases; each may skip, with its reason.
using Setup = std::string (*)(const std::filesystem::path& folder);

std::string nothingMore(const std::filesystem::path&)
{
    return {};
}

std::string subFolder(const std::filesystem::path& folder)
{
    std::filesystem::create_directory(folder / "sub");
    return {};
}

std::string existingAndLinked(const std::filesystem::path& folder)
{
    std::ofstream(folder / "b.wav") << "not yet a sound\n";
    std::filesystem::create_symlink("b.wav", folder / "l.mid");
    std::filesystem::create_hard_link(folder / "b.wav", folder / "h.mid");
    return {};
}

// A file whose header says soundfont, so that only its being the soundfont
// can refuse it.
std::string soundfontHere(const std::filesystem::path& folder)
{
    std::ofstream(folder / "font.sf2", std::ios::binary) << std::string("RIFF\x04\x00\x00\x00sfbk", 12);
    return {};
}

// A link to a device. As root the device is one of the test's own (as
// /dev/null, character 1,3): a program that wrote where the link leads would
// otherwise replace the machine's /dev/null with a file. Anyone else may
// link to /dev/null itself, which they cannot replace.
std::string linkToDevice(const std::filesystem::path& folder)
{
    if (::geteuid() == 0) {
        if (::mknod((folder / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
            return std::string("cannot make a device node here (") + std::strerror(errno) + ")";
        std::filesystem::create_symlink("null", folder / "dev.mid");
    } else {
        std::filesystem::create_symlink("/dev/null", folder / "dev.mid");
    }
    return {};
}

// A device node of the test's own (as /dev/full, character 1,7), so that a
// program that replaced it would replace nothing of the machine's.
std::string deviceNode(const std::filesystem::path& folder)
{
    if (::mknod((folder / "full.mid").c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
        return std::string("cannot make a device node here (") + std::strerror(errno) + "); root may";
    return {};
}

std::string fifo(const std::filesystem::path& folder)
{
    ::mkfifo((folder / "pipe.mid").c_str(), 0600);
    return {};
}

std::string danglingAndLoop(const std::filesystem::path& folder)
{
    std::filesystem::create_symlink("nowhere.mid", folder / "dangling.mid");
    std::filesystem::create_symlink("loop.mid", folder / "loop.mid");
    return {};
}

// A folder where no file can be made. Root may write into any folder that
// its permissions close, so root gets a read-only file system instead.
std::string unwritableFolder(const std::filesystem::path& folder)
{
    const auto sub = folder / "sub";
    std::filesystem::create_directory(sub);
    if (::geteuid() != 0) {
        std::filesystem::permissions(sub, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        return {};
    }
    if (::mount("lw-test", sub.c_str(), "tmpfs", MS_RDONLY, "size=64k") != 0)
        return std::string("root cannot mount a read-only file system here (") + std::strerror(errno) + ")";
    return {};
}

struct ErrorCase {
    std::string name;
    std::vector<std::string> args; // "{dir}" stands for the folder
    std::string says;
    Setup setup = nothingMore;
};

void PrintTo(const ErrorCase& c, std::ostream* os)
{
    *os << c.name;
}

class RenderRefused : public testing::TestWithParam<ErrorCase> {};

TEST_P(RenderRefused, WithItsMessageOnceAndStatus2AndLeavesEveryFileAsItWas)
{
    ScratchFolder folder;
    // Something that is no soundfont, and a file where a folder is wanted.
    std::ofstream(folder.path() / "notes.txt") << "not a soundfont\n";
    if (const std::string skip = GetParam().setup(folder.path()); !skip.empty())
        GTEST_SKIP() << skip;
    const auto before = snapshot(folder.path());
    std::vector<std::string> args = GetParam().args;
    for (std::string& arg : args)
        if (const auto at = arg.find("{dir}"); at != std::string::npos)
            arg.replace(at, 5, folder.path().string());

    const ProgramResult run = runProgram(args, folder.path());
    ::umount2((folder.path() / "sub").c_str(), MNT_DETACH); // the read-only case's, if any
    EXPECT_EQ(run.status, 2) << run.stderrText;
    const std::string firstLine = run.stderrText.substr(0, run.stderrText.find('\n'));
    EXPECT_NE(firstLine.find(GetParam().says), std::string::npos) << run.stderrText;
    // Said once, alone, in the one form of a refusal.
    const std::string& says = GetParam().says;
    EXPECT_EQ(run.stderrText.find(says, run.stderrText.find(says) + 1), std::string::npos) << run.stderrText;
    EXPECT_EQ(std::count(run.stderrText.begin(), run.stderrText.end(), '\n'), 1) << run.stderrText;
    EXPECT_TRUE(run.stderrText.starts_with("loopwright10: ")) << run.stderrText;
    EXPECT_TRUE(run.stderrText.ends_with(" (see --help)\n")) << run.stderrText;
    EXPECT_EQ(snapshot(folder.path()), before);
}

// A soundfont with a good header and a broken body: the synthesiser and
// the library under it complain in lines of their own, which go to the
// program's log, not the terminal.
std::string brokenSoundfont(const std::filesystem::path& folder)
{
    std::string body = "LIST";
    body += std::string("\x04\x00\x00\x00", 4) + "INFO" + std::string(70, 'g');
    std::string file = "RIFF" + std::string(4, '\0') + "sfbk" + body;
    const auto size = static_cast<std::uint32_t>(file.size() - 8);
    for (int i = 0; i < 4; ++i)
        file[4 + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
    std::ofstream(folder / "broken.sf2", std::ios::binary) << file;
    return {};
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderRefused,
    testing::Values(
        ErrorCase{"UnknownProcess",
                  {"--render", "a.wav", "--process", "slowest", "--repeats", "2"},
                  "unknown process 'slowest'"},
        ErrorCase{"ZeroRepeats", {"--render", "a.wav", "--process", "medium", "--repeats", "0"}, "--repeats"},
        ErrorCase{"NegativeRepeats", {"--export-midi", "a.mid", "--process", "medium", "--repeats", "-1"}, "--repeats"},
        ErrorCase{
            "UnknownOutputType", {"--render", "a.mp3", "--process", "medium", "--repeats", "2"}, "unknown output type"},
        ErrorCase{
            "MissingFolder", {"--render", "gone/a.wav", "--process", "medium", "--repeats", "2"}, "does not exist"},
        ErrorCase{"FolderIsAFile",
                  {"--export-midi", "notes.txt/a.mid", "--process", "medium", "--repeats", "2"},
                  "is not a folder"},
        ErrorCase{"SoundfontThatDoesNotLoad",
                  {"--render", "a.wav", "--process", "medium", "--repeats", "2", "--soundfont", "notes.txt"},
                  "is not a soundfont"},
        ErrorCase{"SoundfontWithABrokenBody",
                  {"--render", "a.wav", "--process", "medium", "--repeats", "1", "--soundfont", "broken.sf2"},
                  "did not load",
                  brokenSoundfont},
        ErrorCase{"MissingSoundfont",
                  {"--render", "a.wav", "--process", "medium", "--repeats", "2", "--soundfont", "none.sf2"},
                  "does not exist"},
        ErrorCase{"SoundfontLinkLoop",
                  {"--render", "a.wav", "--process", "medium", "--repeats", "2", "--soundfont", "loop.mid"},
                  "symbolic link loop",
                  danglingAndLoop},
        ErrorCase{"UnknownOption",
                  {"--render", "a.wav", "--process", "medium", "--repeats", "2", "--loud"},
                  "unknown option '--loud'"},
        ErrorCase{"StrayArgument",
                  {"--render", "a.wav", "--process", "medium", "--repeats", "2", "b.wav"},
                  "unexpected argument 'b.wav'"},
        // One file under two names: however it is spelt, never both outputs.
        ErrorCase{"SameFileDotSlash",
                  {"--render", "a.wav", "--export-midi", "./a.wav", "--process", "medium", "--repeats", "1"},
                  "are the same file"},
        ErrorCase{"SameFileThroughTheParent",
                  {"--render", "a.wav", "--export-midi", "sub/../a.wav", "--process", "medium", "--repeats", "1"},
                  "are the same file",
                  subFolder},
        ErrorCase{"SameFileAbsolute",
                  {"--render", "a.wav", "--export-midi", "{dir}/a.wav", "--process", "medium", "--repeats", "1"},
                  "are the same file"},
        ErrorCase{"SameFileThroughALink",
                  {"--render", "b.wav", "--export-midi", "l.mid", "--process", "medium", "--repeats", "1"},
                  "are the same file",
                  existingAndLinked},
        ErrorCase{"SameFileThroughAHardLink",
                  {"--render", "b.wav", "--export-midi", "h.mid", "--process", "medium", "--repeats", "1"},
                  "are the same file",
                  existingAndLinked},
        ErrorCase{"ExportOntoTheSoundfont",
                  {"--export-midi", "font.sf2", "--soundfont", "font.sf2", "--process", "medium", "--repeats", "1"},
                  "is the soundfont",
                  soundfontHere},
        ErrorCase{
            "RenderOntoTheSoundfontByAnotherName",
            {"--render", "sub/../font.sf2.wav", "--soundfont", "font.sf2.wav", "--process", "medium", "--repeats", "1"},
            "is the soundfont",
            [](const std::filesystem::path& folder) {
                subFolder(folder);
                soundfontHere(folder);
                std::filesystem::rename(folder / "font.sf2", folder / "font.sf2.wav");
                return std::string();
            }},
        // Only a regular file (or a link to one) is ever replaced.
        ErrorCase{"LinkToADevice",
                  {"--export-midi", "dev.mid", "--process", "medium", "--repeats", "1"},
                  "is not a regular file (it is a character device)",
                  linkToDevice},
        ErrorCase{"DeviceNode",
                  {"--export-midi", "full.mid", "--process", "medium", "--repeats", "1"},
                  "is not a regular file (it is a character device)",
                  deviceNode},
        ErrorCase{"Fifo",
                  {"--export-midi", "pipe.mid", "--process", "medium", "--repeats", "1"},
                  "is not a regular file (it is a named pipe (FIFO))",
                  fifo},
        ErrorCase{"Folder",
                  {"--export-midi", "sub", "--process", "medium", "--repeats", "1"},
                  "is not a regular file (it is a folder)",
                  subFolder},
        ErrorCase{"LinkToNothing",
                  {"--export-midi", "dangling.mid", "--process", "medium", "--repeats", "1"},
                  "is a symbolic link to nothing",
                  danglingAndLoop},
        ErrorCase{"LinkLoop",
                  {"--export-midi", "loop.mid", "--process", "medium", "--repeats", "1"},
                  "is a symbolic link loop",
                  danglingAndLoop},
        ErrorCase{"UnwritableFolder",
                  {"--render", "sub/a.wav", "--process", "medium", "--repeats", "1"},
                  "no file can be made in the folder",
                  unwritableFolder},
        ErrorCase{"ProcFolder",
                  {"--render", "/proc/lw-test.wav", "--process", "medium", "--repeats", "1"},
                  "no file can be made in the folder '/proc'"},
        // Lengths that no file should hold: refused before any work.
        ErrorCase{"RepeatsPastTheLongestRender",
                  {"--export-midi", "a.mid", "--process", "fast", "--repeats", "34"},
                  "34 repeats of fast last more than 24 hours"},
        // (Exports: a render that these failed to refuse would write a day
        // of sound, 24 GB, before the test could stop it.)
        ErrorCase{"RepeatsPastTheIntegers",
                  {"--export-midi", "a.mid", "--process", "fast", "--repeats", "1000000000000"},
                  "1000000000000 repeats of fast last more than 24 hours"},
        ErrorCase{"DurationJustPastTheLongestRender",
                  {"--export-midi", "a.mid", "--process", "interrupted", "--duration", "86400.5"},
                  "is longer than the longest render, 24 hours"},
        // Refused twice over: by the duration asked, and by the performance
        // stopping at the longest render.
        ErrorCase{"DurationPastAnyClock",
                  {"--render", "a.wav", "--process", "slow", "--duration", "1e300"},
                  "is longer than the longest render, 24 hours"}),
    [](const testing::TestParamInfo<ErrorCase>& info) { return info.param.name; });

} // namespace
} // namespace lw::test
