// The files a render and an export write, read back by readers that are not
// the program's writer (the format's own tools, flac and ogginfo/oggdec, or
// the format's rules written out here), and what happens when the disk is
// full, when a performance comes near the longest render, and when an
// output would replace the recording.
#include "frontends/ProgramRun.h"
#include "frontends/RenderMidiReader.h"
#include "render/OutputFile.h"
#include "render/Performance.h"
#include "render/SoundFileWriter.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lw::test {
namespace {

namespace fs = std::filesystem;

// A WAV or RF64 file by the format's rules: the RIFF (or RF64 with its ds64
// sizes) header, the fmt chunk, and where the data lie.
struct WavFile {
    std::string kind; // "RIFF" or "RF64"
    int formatTag = 0, channels = 0, sampleRate = 0, bits = 0;
    std::uint64_t dataOffset = 0, dataBytes = 0;
    std::string problem;
};

std::uint64_t littleEndian(const std::string& data, std::size_t at, int bytes)
{
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | static_cast<std::uint8_t>(data.at(at + static_cast<std::size_t>(i)));
    return v;
}

WavFile readWav(const std::string& data)
{
    WavFile wav;
    try {
        wav.kind = data.substr(0, 4);
        if ((wav.kind != "RIFF" && wav.kind != "RF64") || data.substr(8, 4) != "WAVE")
            throw std::string("not a WAV file");
        std::uint64_t riffSize = littleEndian(data, 4, 4);
        std::uint64_t ds64Data = 0;
        std::size_t at = 12;
        bool haveFormat = false;
        while (at + 8 <= data.size()) {
            const std::string id = data.substr(at, 4);
            std::uint64_t size = littleEndian(data, at + 4, 4);
            if (id == "ds64") {
                riffSize = littleEndian(data, at + 8, 8);
                ds64Data = littleEndian(data, at + 16, 8);
            } else if (id == "fmt ") {
                wav.formatTag = static_cast<int>(littleEndian(data, at + 8, 2));
                wav.channels = static_cast<int>(littleEndian(data, at + 10, 2));
                wav.sampleRate = static_cast<int>(littleEndian(data, at + 12, 4));
                wav.bits = static_cast<int>(littleEndian(data, at + 22, 2));
                haveFormat = true;
            } else if (id == "data") {
                if (wav.kind == "RF64" && size == 0xFFFFFFFF)
                    size = ds64Data;
                wav.dataOffset = at + 8;
                wav.dataBytes = size;
                if (wav.dataOffset + size > data.size())
                    throw std::string("the data chunk runs past the end of the file");
                break;
            }
            at += 8 + size + (size & 1);
        }
        if (!haveFormat || wav.dataOffset == 0)
            throw std::string("no fmt or no data chunk");
        if (riffSize + 8 != data.size())
            throw "the header counts " + std::to_string(riffSize + 8) + " bytes, the file holds " +
                std::to_string(data.size());
    } catch (const std::string& problem) {
        wav.problem = problem;
    } catch (const std::out_of_range&) {
        wav.problem = "the file ends inside its header";
    }
    return wav;
}

// The left channel of a PCM WAV file's data, as numbers from -1 to 1.
std::vector<double> leftOfWav(const std::string& data, const WavFile& wav)
{
    std::vector<double> left;
    const int bytes = wav.bits / 8;
    const std::size_t frame = static_cast<std::size_t>(bytes * wav.channels);
    const double scale = std::ldexp(1.0, wav.bits - 1);
    for (std::uint64_t at = wav.dataOffset; at + frame <= wav.dataOffset + wav.dataBytes; at += frame) {
        std::int64_t v = static_cast<std::int64_t>(littleEndian(data, at, bytes));
        if (v & (std::int64_t{1} << (wav.bits - 1)))
            v -= std::int64_t{1} << wav.bits;
        left.push_back(static_cast<double>(v) / scale);
    }
    return left;
}

// Runs a command through the shell; its exit status (-1 when it did not exit).
int shell(const std::string& command)
{
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool haveTool(const char* name)
{
    return shell(std::string("command -v ") + name + " >/dev/null 2>&1") == 0;
}

// One render of medium with its seed at 8 kHz, as WAV, FLAC and Ogg Vorbis.
class SoundRoundTrip : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder_ = new ScratchFolder;
        for (const char* name : {"m.wav", "m.flac", "m.ogg"}) {
            const ProgramResult run = runProgram(
                {"--render", name, "--process", "medium", "--repeats", "1", "--rate", "8000"}, folder_->path());
            ASSERT_EQ(run.status, 0) << run.stderrText;
        }
    }
    static void TearDownTestSuite()
    {
        delete folder_;
        folder_ = nullptr;
    }
    static fs::path file(const char* name) { return folder_->path() / name; }

    static ScratchFolder* folder_;
};
ScratchFolder* SoundRoundTrip::folder_ = nullptr;

TEST_F(SoundRoundTrip, WavIsAValidRiffFileOf24BitStereo)
{
    const std::string data = readFile(file("m.wav"));
    const WavFile wav = readWav(data);
    ASSERT_EQ(wav.problem, "");
    EXPECT_EQ(wav.kind, "RIFF");
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.sampleRate, 8000);
    EXPECT_EQ(wav.bits, 24);
    // A repeat of medium is 64 steps of 0.175 s, then the release rings.
    const double seconds = static_cast<double>(wav.dataBytes) / 6 / 8000;
    EXPECT_GT(seconds, 11.2);
    EXPECT_LE(seconds, 11.2 + 3.1);
}

TEST_F(SoundRoundTrip, FlacPassesTheFlacToolsTestAndDecodesToTheWavsSamples)
{
    ASSERT_TRUE(haveTool("flac")) << "the flac tool is missing: scripts/install-deps.sh installs it";
    EXPECT_EQ(shell("flac --silent --test '" + file("m.flac").string() + "'"), 0);
    const fs::path decoded = file("m.flac.wav");
    ASSERT_EQ(shell("flac --silent --decode --force --output-name='" + decoded.string() + "' '" +
                    file("m.flac").string() + "'"),
              0);
    const std::string flacData = readFile(decoded);
    const std::string wavData = readFile(file("m.wav"));
    const WavFile fromFlac = readWav(flacData);
    const WavFile wav = readWav(wavData);
    ASSERT_EQ(fromFlac.problem, "");
    EXPECT_EQ(fromFlac.sampleRate, 8000);
    EXPECT_EQ(fromFlac.channels, 2);
    EXPECT_EQ(fromFlac.bits, 24);
    // Lossless: the samples of the WAV of the same performance, to the
    // last bit of 24 (the two encoders round the same float apart by one
    // step at most).
    EXPECT_EQ(fromFlac.dataBytes, wav.dataBytes);
    const std::vector<double> a = leftOfWav(flacData, fromFlac);
    const std::vector<double> b = leftOfWav(wavData, wav);
    ASSERT_EQ(a.size(), b.size());
    double worst = 0, loudest = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        worst = std::max(worst, std::fabs(a[i] - b[i]));
        loudest = std::max(loudest, std::fabs(b[i]));
    }
    EXPECT_LE(worst, std::ldexp(1.0, -23));
    EXPECT_GT(loudest, 0.01);
}

TEST_F(SoundRoundTrip, OggPassesOgginfoAndDecodesToTheSameMusic)
{
    ASSERT_TRUE(haveTool("ogginfo") && haveTool("oggdec"))
        << "ogginfo and oggdec (vorbis-tools) are missing: scripts/install-deps.sh installs them";
    const fs::path report = file("ogginfo.txt");
    EXPECT_EQ(shell("ogginfo '" + file("m.ogg").string() + "' >'" + report.string() + "' 2>&1"), 0) << readFile(report);
    const std::string said = readFile(report);
    EXPECT_NE(said.find("Rate: 8000"), std::string::npos) << said;
    EXPECT_NE(said.find("Channels: 2"), std::string::npos) << said;
    EXPECT_EQ(said.find("WARNING"), std::string::npos) << said;

    const fs::path decoded = file("m.ogg.wav");
    ASSERT_EQ(shell("oggdec --quiet --output='" + decoded.string() + "' '" + file("m.ogg").string() + "'"), 0);
    const std::string oggData = readFile(decoded);
    const std::string wavData = readFile(file("m.wav"));
    const WavFile fromOgg = readWav(oggData);
    const WavFile wav = readWav(wavData);
    ASSERT_EQ(fromOgg.problem, "");
    const std::vector<double> a = leftOfWav(oggData, fromOgg);
    const std::vector<double> b = leftOfWav(wavData, wav);
    // Lossy, but the same length to the frame and the same music: the two
    // correlate closely.
    ASSERT_EQ(a.size(), b.size());
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        ab += a[i] * b[i];
        aa += a[i] * a[i];
        bb += b[i] * b[i];
    }
    ASSERT_GT(bb, 0.0);
    EXPECT_GT(ab / std::sqrt(aa * bb), 0.95);
}

// What the WAV header can count decides between WAV and RF64: a render is
// known in length before it is written.
TEST(SoundFileFormat, IsWavUpTo4GBOfDataAndRf64Beyond)
{
    constexpr std::int64_t kLargestWavFrames = (0xFFFFFFFFLL - 4096) / 6;
    EXPECT_EQ(render::soundFileFormat("a.wav", 0), SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    EXPECT_EQ(render::soundFileFormat("a.WAV", kLargestWavFrames), SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    EXPECT_EQ(render::soundFileFormat("a.wav", kLargestWavFrames + 1), SF_FORMAT_RF64 | SF_FORMAT_PCM_24);
    // Four hours at 48 kHz still fit; four and a half do not.
    EXPECT_EQ(render::soundFileFormat("a.wav", 4LL * 3600 * 48000) & SF_FORMAT_TYPEMASK, SF_FORMAT_WAV);
    EXPECT_EQ(render::soundFileFormat("a.wav", 9LL * 1800 * 48000) & SF_FORMAT_TYPEMASK, SF_FORMAT_RF64);
    // The longest render at the highest rate stays within FLAC's 2^36 frames.
    EXPECT_LT(render::kLongestPerformanceMicros / 1e6 * 96000 + 3 * 96000, std::ldexp(1.0, 36));
    EXPECT_EQ(render::soundFileFormat("a.flac", std::int64_t{1} << 35), SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
    EXPECT_EQ(render::soundFileFormat("a.mp3", 0), 0);
}

TEST(SoundFileFormat, ALongWavIsWrittenAsRf64WithItsSizesInTheDs64Chunk)
{
    ScratchFolder folder;
    const fs::path target = folder.path() / "long.wav";
    {
        render::OutputFile output(target);
        ASSERT_TRUE(output.ok()) << output.problem();
        // Said to be five hours long at 48 kHz; 1000 frames written here.
        render::SoundFileWriter writer(output, 48000, 5LL * 3600 * 48000);
        ASSERT_TRUE(writer.ok()) << writer.problem();
        std::vector<float> frames(2000, 0.25f);
        ASSERT_TRUE(writer.write(frames.data(), 1000));
        ASSERT_TRUE(writer.commit()) << writer.problem();
    }
    const std::string data = readFile(target);
    const WavFile wav = readWav(data);
    ASSERT_EQ(wav.problem, "");
    EXPECT_EQ(wav.kind, "RF64");
    EXPECT_EQ(wav.dataBytes, 6000u);
    EXPECT_EQ(wav.bits, 24);
    const std::vector<double> left = leftOfWav(data, wav);
    ASSERT_EQ(left.size(), 1000u);
    EXPECT_NEAR(left[500], 0.25, 1e-6);
}

// A file system of 16 kB: the temporary file is made, and then the disk is
// full while the render or the export writes.
class FullDisk : public testing::TestWithParam<const char*> {};

TEST_P(FullDisk, SaysSoInOneLineWithStatus1AndLeavesNoFile)
{
    ScratchFolder folder;
    const fs::path small = folder.path() / "small";
    fs::create_directory(small);
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small file system needs root";
    if (::mount("lw-test", small.c_str(), "tmpfs", 0, "size=16k") != 0)
        GTEST_SKIP() << "root cannot mount a file system here: " << std::strerror(errno);
    const std::string name = std::string("small/") + GetParam();
    // Enough to pass 16 kB in every format: the MIDI file of restart's
    // 1000 repeats is some 90 kB.
    const std::vector<std::string> args =
        name.ends_with(".mid")
            ? std::vector<std::string>{"--export-midi", name, "--process", "restart",
                                       "--seed",        "1",  "--repeats", "1000"}
            : std::vector<std::string>{"--render", name, "--process", "medium", "--repeats", "1", "--rate", "8000"};
    const ProgramResult run = runProgram(args, folder.path());
    const bool emptyAfter = fs::is_empty(small);
    ::umount2(small.c_str(), MNT_DETACH);
    EXPECT_EQ(run.status, 1) << run.stderrText;
    EXPECT_NE(run.stderrText.find("No space left on device"), std::string::npos) << run.stderrText;
    EXPECT_EQ(std::count(run.stderrText.begin(), run.stderrText.end(), '\n'), 1) << run.stderrText;
    EXPECT_TRUE(emptyAfter) << "a half-written file was left behind";
}

INSTANTIATE_TEST_SUITE_P(EachFormat, FullDisk, testing::Values("a.wav", "a.flac", "a.ogg", "a.mid"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             return name.substr(2);
                         });

// The delays of a steady slow-down by its own rule, each repeat 64 steps.
double steadyEndMicros(int repeats, double divisor)
{
    double end = 0;
    std::int64_t delay = 175000;
    for (int r = 0; r < repeats; ++r) {
        end += 64.0 * static_cast<double>(delay);
        delay = static_cast<std::int64_t>(static_cast<double>(delay) + static_cast<double>(delay) / divisor);
    }
    return end;
}

TEST(LongPerformance, JustWithinTheLongestRenderIsExportedWholeAndValid)
{
    ScratchFolder folder;
    // 33 repeats of fast: 19.7 hours; the 34th would end past 24.
    ASSERT_LT(steadyEndMicros(33, 4.0), render::kLongestPerformanceMicros);
    ASSERT_GT(steadyEndMicros(34, 4.0), render::kLongestPerformanceMicros);
    const ProgramResult run =
        runProgram({"--export-midi", "fast.mid", "--process", "fast", "--repeats", "33"}, folder.path());
    ASSERT_EQ(run.status, 0) << run.stderrText;
    const MidiFile midi = readMidi(readFile(folder.path() / "fast.mid"));
    ASSERT_EQ(midi.problem, "");
    const std::vector<MidiEvent> notes = noteEventsOf(midi);
    ASSERT_GT(notes.size(), 128u);
    EXPECT_EQ(static_cast<double>(notes.back().tick), steadyEndMicros(33, 4.0));

    // Exactly the longest render is a render.
    const ProgramResult day =
        runProgram({"--export-midi", "day.mid", "--process", "interrupted", "--duration", "86400"}, folder.path());
    ASSERT_EQ(day.status, 0) << day.stderrText;
    const MidiFile dayMidi = readMidi(readFile(folder.path() / "day.mid"));
    ASSERT_EQ(dayMidi.problem, "");
    EXPECT_EQ(noteEventsOf(dayMidi).back().tick, 86'400'000'000u);
}

TEST(RenderDuration, ThroughTheProgramEndsAtThatMomentWithTheReleaseRinging)
{
    ScratchFolder folder;
    const ProgramResult run = runProgram(
        {"--render", "d.wav", "--export-midi", "d.mid", "--process", "medium", "--duration", "2.5", "--rate", "8000"},
        folder.path());
    ASSERT_EQ(run.status, 0) << run.stderrText;
    EXPECT_NE(run.stderrText.find("2.5 s"), std::string::npos) << run.stderrText;
    const MidiFile midi = readMidi(readFile(folder.path() / "d.mid"));
    ASSERT_EQ(midi.problem, "");
    const std::vector<MidiEvent> notes = noteEventsOf(midi);
    ASSERT_GT(notes.size(), 128u);
    // Medium's steps fall every 0.175 s: the last before 2.5 s is at 2.45 s.
    EXPECT_EQ(notes[notes.size() - 129].tick, 2'450'000u);
    for (std::size_t i = notes.size() - 128; i < notes.size(); ++i)
        EXPECT_EQ(notes[i].tick, 2'500'000u);
    const WavFile wav = readWav(readFile(folder.path() / "d.wav"));
    ASSERT_EQ(wav.problem, "");
    const double seconds = static_cast<double>(wav.dataBytes) / 6 / 8000;
    EXPECT_GT(seconds, 2.5);
    EXPECT_LE(seconds, 2.5 + 3.1);
}

TEST(RenderTarget, ALinkToAFileIsWrittenWhereItLeadsAndStaysALink)
{
    ScratchFolder folder;
    fs::create_directory(folder.path() / "real");
    std::ofstream(folder.path() / "real" / "piece.mid") << "old\n";
    fs::permissions(folder.path() / "real" / "piece.mid", fs::perms(0640));
    fs::create_symlink("real/piece.mid", folder.path() / "link.mid");
    const ProgramResult run =
        runProgram({"--export-midi", "link.mid", "--process", "medium", "--repeats", "1"}, folder.path());
    ASSERT_EQ(run.status, 0) << run.stderrText;
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folder.path() / "link.mid")));
    EXPECT_EQ(fs::read_symlink(folder.path() / "link.mid"), "real/piece.mid");
    EXPECT_EQ(readMidi(readFile(folder.path() / "real" / "piece.mid")).problem, "");
    // The file replaced keeps its permissions; nothing else is left.
    EXPECT_EQ(fs::status(folder.path() / "real" / "piece.mid").permissions(), fs::perms(0640));
    EXPECT_EQ(folder.entries().size(), 2u);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path() / "real"), fs::directory_iterator()), 1);
}

// The program with its recording, installed afresh in a folder of the
// test's own, so that a program that failed to refuse would destroy only
// this copy.
TEST(RenderTarget, TheRecordingIsNeverAnOutput)
{
    ScratchFolder folder;
    const fs::path install = folder.path() / "install";
    fs::create_directories(install / "bin");
    fs::create_directories(install / "Resources");
    const fs::path program = install / "bin" / "loopwright10";
    std::error_code linked;
    fs::create_hard_link(LW_PROGRAM, program, linked);
    if (linked)
        fs::copy_file(LW_PROGRAM, program);
    const fs::path recording = install / "Resources" / fs::path(LW_RECORDING).filename();
    fs::copy_file(LW_RECORDING, recording);
    const std::string before = readFile(recording);

    const fs::path errors = folder.path() / "said.txt";
    for (const std::string& spelling :
         {recording.string(), (install / "bin" / ".." / "Resources" / recording.filename()).string()}) {
        SCOPED_TRACE(spelling);
        const int status = shell("cd '" + folder.path().string() + "' && '" + program.string() + "' --export-midi '" +
                                 spelling + "' --process medium --repeats 1 2>'" + errors.string() + "'");
        EXPECT_EQ(status, 2);
        EXPECT_NE(readFile(errors).find("is the text process's recording"), std::string::npos) << readFile(errors);
        EXPECT_TRUE(readFile(recording) == before) << "the recording was replaced";
    }
}

// LOOPWRIGHT_SOUNDFONT naming no soundfont: the render and the export say
// so in the same words as the window and --play, once, and go on.
TEST(EnvironmentSoundfont, ThatIsMissingIsToldTheSameWayByTheRenderAndTheExport)
{
    ScratchFolder folder;
    const std::string sentence = "The soundfont named by LOOPWRIGHT_SOUNDFONT, /nowhere/grand.sf2, does not exist; "
                                 "the piano plays from ";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--render", "a.wav", "--process", "medium", "--repeats", "1", "--rate", "8000"},
          std::vector<std::string>{"--export-midi", "a.mid", "--process", "medium", "--repeats", "1"}}) {
        SCOPED_TRACE(args.front());
        const ProgramResult run = runProgram(args, folder.path(), {"LOOPWRIGHT_SOUNDFONT=/nowhere/grand.sf2"});
        EXPECT_EQ(run.status, 0) << run.stderrText;
        const auto at = run.stderrText.find(sentence);
        EXPECT_NE(at, std::string::npos) << run.stderrText;
        EXPECT_EQ(run.stderrText.find(sentence, at + 1), std::string::npos) << run.stderrText;
    }
}

} // namespace
} // namespace lw::test
