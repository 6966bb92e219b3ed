// The recording played from memory on the stream's recording channel, with
// this test standing in for the audio callback: what each block holds, and
// what isPlaying says between blocks.
#include "DiskMix.h"

#include "audio/DecodedAudio.h"
#include "audio/MixerVolume.h"
#include "audio/Recording.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace lw::audio {
namespace {

using namespace std::chrono_literals;

constexpr int kRate = 48000;
constexpr int kBlock = 256;

// A recording of `frames` frames whose every sample differs: left rises,
// right falls, none of them zero.
std::shared_ptr<const DecodedAudio> rampOf(std::size_t frames)
{
    auto audio = std::make_shared<DecodedAudio>();
    audio->sampleRate = kRate;
    for (std::size_t i = 0; i < frames; ++i) {
        audio->stereo.push_back(0.5f + 0.4f * static_cast<float>(i) / static_cast<float>(frames));
        audio->stereo.push_back(-0.5f - 0.4f * static_cast<float>(i) / static_cast<float>(frames));
    }
    return audio;
}

class RecordingFromMemory : public testing::Test {
protected:
    std::vector<float> nextBlock()
    {
        std::vector<float> block(2 * kBlock, 123.0f); // overwritten, never added to
        deck->channel().render(block.data(), kBlock);
        return block;
    }
    static bool silent(const std::vector<float>& block, std::size_t fromFrame = 0)
    {
        for (std::size_t i = 2 * fromFrame; i < block.size(); ++i)
            if (block[i] != 0.0f)
                return false;
        return true;
    }

    std::shared_ptr<RecordingDeck> deck = std::make_shared<RecordingDeck>(kRate);
};

TEST_F(RecordingFromMemory, PlaysAtVolume40As51Of128OfTheDecodedSamples)
{
    const auto audio = rampOf(4 * kBlock);
    std::shared_ptr<Sound> recording = deck->open(audio);
    ASSERT_NE(recording, nullptr);
    recording->setVolume(40);
    recording->play();
    for (int b = 0; b < 4; ++b) {
        const std::vector<float> block = nextBlock();
        for (int i = 0; i < 2 * kBlock; ++i)
            ASSERT_FLOAT_EQ(block[i], audio->stereo[2 * kBlock * b + i] * 51.0f / 128.0f)
                << "block " << b << " sample " << i;
    }
    EXPECT_FLOAT_EQ(recordingGainOf(40), 51.0f / 128.0f);
}

TEST_F(RecordingFromMemory, StopsAtOnce)
{
    std::shared_ptr<Sound> recording = deck->open(rampOf(10 * kBlock));
    recording->play();
    EXPECT_FALSE(silent(nextBlock()));
    recording->stop();
    EXPECT_FALSE(recording->isPlaying()); // before the callback has even seen the stop
    EXPECT_TRUE(silent(nextBlock()));
    EXPECT_FALSE(recording->isPlaying());
}

TEST_F(RecordingFromMemory, IsNotPlayingOnceItsLastSampleIsMixedAndPlaysAgainAfter)
{
    const std::size_t frames = 3 * kBlock + 100; // ends inside the fourth block
    const auto audio = rampOf(frames);
    std::shared_ptr<Sound> recording = deck->open(audio);
    for (int play = 0; play < 2; ++play) {
        recording->setVolume(100);
        recording->play();
        EXPECT_TRUE(recording->isPlaying()) << "play " << play;
        for (int b = 0; b < 3; ++b) {
            const std::vector<float> block = nextBlock();
            EXPECT_FLOAT_EQ(block[0], audio->stereo[2 * kBlock * b]) << "from the start, play " << play;
            EXPECT_TRUE(recording->isPlaying()) << "block " << b << ", play " << play;
        }
        const std::vector<float> last = nextBlock();
        EXPECT_FLOAT_EQ(last[2 * 99], audio->stereo[2 * (frames - 1)]) << "its last sample, play " << play;
        EXPECT_TRUE(silent(last, 100)) << "play " << play;
        EXPECT_FALSE(recording->isPlaying()) << "play " << play;
        EXPECT_TRUE(silent(nextBlock()));
    }
}

TEST_F(RecordingFromMemory, APlayTakesTheChannelFromAnotherRecording)
{
    std::shared_ptr<Sound> first = deck->open(rampOf(10 * kBlock));
    const auto secondAudio = rampOf(10 * kBlock);
    std::shared_ptr<Sound> second = deck->open(secondAudio);
    first->play();
    nextBlock();
    second->setVolume(100);
    second->play();
    EXPECT_FALSE(first->isPlaying());
    EXPECT_TRUE(second->isPlaying());
    first->stop(); // not the one playing: changes nothing
    EXPECT_TRUE(second->isPlaying());
    EXPECT_FLOAT_EQ(nextBlock()[0], secondAudio->stereo[0]);
}

TEST_F(RecordingFromMemory, APlayAskedForWhileDecodingStartsWhenDecoded)
{
    std::shared_ptr<Sound> recording = deck->open(test::toneFixture());
    ASSERT_NE(recording, nullptr);
    recording->setVolume(100);
    recording->play();
    EXPECT_TRUE(recording->isPlaying());
    // Blocks go on meanwhile; the first sound is the recording's start (a
    // 5 ms fade-in: small, then growing).
    std::vector<float> block;
    ASSERT_TRUE(lw::test::eventually(
        [&] {
            block = nextBlock();
            return !silent(block);
        },
        5s));
    EXPECT_LT(std::abs(block[0]), 0.05f);
    EXPECT_TRUE(recording->isPlaying());
    // All of it plays: 0.5 s is about 94 blocks.
    int blocks = 1;
    while (recording->isPlaying() && blocks < 200) {
        nextBlock();
        ++blocks;
    }
    EXPECT_NEAR(blocks * kBlock, kRate / 2, 2 * kBlock);
}

TEST_F(RecordingFromMemory, AClosedDeckPlaysNothing)
{
    std::shared_ptr<Sound> recording = deck->open(rampOf(10 * kBlock));
    recording->play();
    deck->close();
    EXPECT_FALSE(recording->isPlaying());
    EXPECT_TRUE(silent(nextBlock()));
    recording->play();
    EXPECT_FALSE(recording->isPlaying());
}

// A play starts on the stream frame it is given (with the notes called at
// the same moment), or at once when that frame is gone or none is given.
TEST(RecordingChannel, APlayStartsOnTheFrameItIsGiven)
{
    struct Case {
        std::int64_t startFrame;
        int blocksBefore; // rendered before the play is sent
        std::int64_t firstHeard;
    };
    for (const Case c : {Case{-1, 0, 0}, Case{0, 0, 0}, Case{700, 0, 700}, Case{3 * kBlock, 0, 3 * kBlock},
                         Case{700, 4, 4 * kBlock}, Case{-1, 2, 2 * kBlock}}) {
        SCOPED_TRACE(c.startFrame);
        RecordingChannel channel;
        const auto audio = rampOf(1000);
        std::vector<float> stream;
        std::vector<float> block(2 * kBlock);
        for (int b = 0; b < c.blocksBefore; ++b) {
            channel.render(block.data(), kBlock);
            stream.insert(stream.end(), block.begin(), block.end());
        }
        RecordingChannel::Command play{RecordingChannel::Command::Kind::Play, 1, audio.get(), 1.0f};
        play.startFrame = c.startFrame;
        ASSERT_TRUE(channel.send(play));
        for (int b = 0; b < 12; ++b) {
            channel.render(block.data(), kBlock);
            stream.insert(stream.end(), block.begin(), block.end());
        }
        std::int64_t first = -1;
        std::size_t heard = 0;
        for (std::size_t i = 0; i < stream.size() / 2; ++i)
            if (stream[2 * i] != 0.0f) {
                first = first < 0 ? static_cast<std::int64_t>(i) : first;
                ++heard;
            }
        EXPECT_EQ(first, c.firstHeard);
        EXPECT_EQ(heard, 1000u) << "every sample once";
        EXPECT_EQ(channel.overThrough(), 1u);
    }
}

} // namespace
} // namespace lw::audio
