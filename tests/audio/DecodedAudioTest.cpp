// Decoding a recording into memory at the device's rate.
#include "DiskMix.h"

#include "audio/AudioFileReader.h"
#include "audio/DecodedAudio.h"
#include "audio/mix/MixAnalysis.h"

#include <gtest/gtest.h>

#include <ostream>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace lw::audio {
namespace {

using namespace std::chrono_literals;

mix::Mix asMix(const DecodedAudio& audio)
{
    mix::Mix mix;
    mix.sampleRate = audio.sampleRate;
    for (std::size_t i = 0; i < audio.frames(); ++i) {
        mix.left.push_back(audio.stereo[2 * i]);
        mix.right.push_back(audio.stereo[2 * i + 1]);
    }
    return mix;
}

class DecodingTheTone : public testing::TestWithParam<int> {};

// The tone is 0.5 s of 1500 Hz at 48 kHz, mono, peaks about 0.94: at any
// rate it keeps its length, its pitch and its level, on both sides alike.
TEST_P(DecodingTheTone, KeepsLengthPitchAndLevelAtTheTargetRate)
{
    const int rate = GetParam();
    const DecodeResult result = decodeAudioFile(test::toneFixture(), rate);
    ASSERT_NE(result.audio, nullptr) << result.problem;
    EXPECT_TRUE(result.problem.empty());
    const DecodedAudio& audio = *result.audio;
    EXPECT_EQ(audio.sampleRate, rate);
    EXPECT_NEAR(static_cast<double>(audio.frames()) / rate, 0.5, 0.01);

    const mix::Mix mix = asMix(audio);
    EXPECT_EQ(mix.left, mix.right) << "mono goes to both sides";
    const mix::Span middle{mix.frameAt(0.1), mix.frameAt(0.3)};
    EXPECT_NEAR(mix::dominantFrequency(mix, middle, 500, 5000), test::kToneHz, 1.0);
    EXPECT_NEAR(mix::amplitudeAt(mix, middle, test::kToneHz), 0.94, 0.03);
    if (rate == 96000) {
        // A band-limited resampler: no image of the tone mirrored about the
        // old rate's edge (a linear interpolator leaves one at about 2e-3).
        EXPECT_LT(mix::amplitudeAt(mix, middle, 48000.0 - test::kToneHz), 1e-4);
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, DecodingTheTone, testing::Values(48000, 44100, 22050, 96000));

// Quitting while a recording is still being decoded must not wait for the
// whole of it: the decoder gives up when told.
TEST(DecodingGivenUp, GivesNoAudio)
{
    AudioFileReader::Opened opened = AudioFileReader::open(test::toneFixture());
    ASSERT_NE(opened.reader, nullptr) << opened.problem;
    const std::atomic<bool> giveUp{true};
    const DecodeResult result = opened.reader->decode(44100, &giveUp);
    EXPECT_EQ(result.audio, nullptr);
    EXPECT_NE(result.problem.find("given up"), std::string::npos) << result.problem;
}

struct Unreadable {
    std::string name;
    std::string expected; // in the message
};

void PrintTo(const Unreadable& c, std::ostream* os)
{
    *os << c.name;
}

// Makes each kind of thing that is not a recording, in the test's scratch space.
std::filesystem::path make(const std::string& name)
{
    const std::filesystem::path file = test::scratchFile(name + ".mp3");
    std::filesystem::remove_all(file);
    if (name == "Missing")
        return file;
    if (name == "Directory")
        std::filesystem::create_directory(file);
    else if (name == "Fifo")
        EXPECT_EQ(mkfifo(file.c_str(), 0600), 0);
    else if (name == "SymlinkLoop")
        std::filesystem::create_symlink(file.filename(), file);
    else if (name == "Empty")
        std::ofstream(file, std::ios::binary).flush();
    else if (name == "Text")
        std::ofstream(file, std::ios::binary) << std::string(2000, 'x') << "not an mp3 at all";
    return file;
}

class DecodingNotAudio : public testing::TestWithParam<Unreadable> {};

TEST_P(DecodingNotAudio, GivesNoAudioAndSaysWhyPromptly)
{
    const Unreadable c = GetParam();
    const std::filesystem::path file = make(c.name);
    const auto started = std::chrono::steady_clock::now();
    const DecodeResult result = decodeAudioFile(file, 48000);
    // A FIFO with no writer would block a plain open or read for ever.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    EXPECT_EQ(result.audio, nullptr);
    EXPECT_NE(result.problem.find(file.string()), std::string::npos) << result.problem;
    EXPECT_NE(result.problem.find(c.expected), std::string::npos) << result.problem;
    std::filesystem::remove_all(file);
}

INSTANTIATE_TEST_SUITE_P(Files, DecodingNotAudio,
                         testing::Values(Unreadable{"Missing", "does not exist"},
                                         Unreadable{"Directory", "is not a regular file"},
                                         Unreadable{"Fifo", "is not a regular file"},
                                         Unreadable{"SymlinkLoop", "is a symbolic link loop"},
                                         Unreadable{"Empty", "could not be read as audio"},
                                         Unreadable{"Text", "could not be read as audio"}),
                         [](const testing::TestParamInfo<Unreadable>& info) { return info.param.name; });

} // namespace
} // namespace lw::audio
