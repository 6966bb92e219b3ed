// The recording player through the real mix (SDL's disk driver).
#include "DiskMix.h"

#include "audio/AudioEngine.h"
#include "audio/mix/MixAnalysis.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <ostream>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace lw::audio {
namespace {

using namespace std::chrono_literals;
using lw::test::eventually;
using test::DiskMix;
using test::toneFixture;
using Clock = std::chrono::steady_clock;

// Plays the tone once at `volume` with an A4 on the piano over it, and
// measures both in the mix: the recording's sine and the piano's 440 Hz.
struct Levels {
    double recording = 0;
    double piano = 0;
};

Levels playAtVolume(int volume)
{
    const mix::Mix mix = test::playThroughMix([&](AudioEngine& engine) {
        std::shared_ptr<Sound> recording = engine.openSound(toneFixture());
        ASSERT_NE(recording, nullptr);
        recording->setVolume(volume);
        recording->play();
        engine.piano().PlayNote(69, 110);
        eventually([&] { return !recording->isPlaying(); }, 3s);
        engine.piano().PlayNote(69, 0);
        std::this_thread::sleep_for(200ms);
    });
    // The recording starts at once; the piano a note latency later.
    const std::size_t start = mix::firstAbove(mix, 1e-3f);
    const mix::Span heldTogether{start + mix.frameAt(0.15), mix.frameAt(0.3)};
    return {mix::amplitudeAt(mix, heldTogether, test::kToneHz), mix::amplitudeAt(mix, heldTogether, 440.0)};
}

TEST(Recording, VolumeScalesTheRecordingAndNotThePiano)
{
    const Levels at40 = playAtVolume(40);
    const Levels at100 = playAtVolume(100);
    ASSERT_GT(at100.recording, 0.5) << "the recording was not heard";
    ASSERT_GT(at100.piano, 0.01) << "the piano was not heard";
    // 40 on the program's scale is 51 of the mixer's 128.
    EXPECT_NEAR(at40.recording / at100.recording, 51.0 / 128.0, 0.02);
    EXPECT_NEAR(at40.piano / at100.piano, 1.0, 0.1);
}

TEST(Recording, PlaysToItsEndAndAgainOnTheNextPlay)
{
    const mix::Mix mix = test::playThroughMix([](AudioEngine& engine) {
        std::shared_ptr<Sound> recording = engine.openSound(toneFixture());
        ASSERT_NE(recording, nullptr);
        EXPECT_FALSE(recording->isPlaying());
        for (int play = 0; play < 2; ++play) {
            recording->setVolume(40);
            const auto started = Clock::now();
            recording->play();
            EXPECT_TRUE(recording->isPlaying()) << "play " << play;
            ASSERT_TRUE(eventually([&] { return !recording->isPlaying(); }, 3s)) << "play " << play;
            EXPECT_GE(Clock::now() - started, test::kToneLength - 50ms) << "ended early, play " << play;
            std::this_thread::sleep_for(200ms); // a gap between the two plays
        }
    });
    // Heard twice, each time as a whole.
    const auto starts = mix::onsets(mix, 0.1f, mix.frameAt(0.1));
    ASSERT_EQ(starts.size(), 2u);
    for (std::size_t start : starts)
        EXPECT_GT(mix::amplitudeAt(mix, {start + mix.frameAt(0.05), mix.frameAt(0.35)}, test::kToneHz), 0.3);
}

TEST(Recording, StopEndsItAtOnceAndPlayStartsItOver)
{
    DiskMix disk;
    AudioEngine engine;
    std::shared_ptr<Sound> recording = engine.openSound(toneFixture());
    ASSERT_NE(recording, nullptr);
    recording->play();
    std::this_thread::sleep_for(100ms);
    recording->stop();
    EXPECT_FALSE(recording->isPlaying());
    recording->play();
    EXPECT_TRUE(recording->isPlaying());
    EXPECT_TRUE(eventually([&] { return !recording->isPlaying(); }, 3s));
}

TEST(Recording, StopOnARecordingNeverPlayedChangesNothing)
{
    DiskMix disk;
    AudioEngine engine;
    std::shared_ptr<Sound> playing = engine.openSound(toneFixture());
    std::shared_ptr<Sound> neverPlayed = engine.openSound(toneFixture());
    ASSERT_NE(playing, nullptr);
    ASSERT_NE(neverPlayed, nullptr);

    neverPlayed->stop(); // before anything plays
    EXPECT_FALSE(neverPlayed->isPlaying());
    playing->play();
    neverPlayed->stop(); // while another recording plays
    EXPECT_TRUE(playing->isPlaying());
    EXPECT_FALSE(neverPlayed->isPlaying());

    ASSERT_TRUE(eventually([&] { return !playing->isPlaying(); }, 3s));
    playing->stop(); // after its end
    playing->play();
    EXPECT_TRUE(playing->isPlaying());
}

// What a recording file may be instead of audio; each is made in the test's
// scratch space.
struct NotAudio {
    std::string name;
    std::string bytes;
    bool create; // false: no file at all
};

void PrintTo(const NotAudio& c, std::ostream* os)
{
    *os << c.name;
}

class OpeningNotAudio : public testing::TestWithParam<NotAudio> {};

TEST_P(OpeningNotAudio, GivesNoSoundAndBreaksNothing)
{
    const NotAudio c = GetParam();
    const std::filesystem::path file = test::scratchFile(c.name + ".mp3");
    std::filesystem::remove_all(file);
    if (c.create)
        std::ofstream(file, std::ios::binary) << c.bytes;

    DiskMix disk;
    AudioEngine engine;
    ASSERT_TRUE(engine.deviceOpen());
    EXPECT_EQ(engine.openSound(file), nullptr);
    // The engine goes on as before.
    std::shared_ptr<Sound> recording = engine.openSound(toneFixture());
    ASSERT_NE(recording, nullptr);
    recording->play();
    EXPECT_TRUE(recording->isPlaying());
}

INSTANTIATE_TEST_SUITE_P(
    Files, OpeningNotAudio,
    testing::Values(NotAudio{"Missing", "", false}, NotAudio{"Empty", "", true},
                    NotAudio{"Text", std::string(2000, 'x') + "not an mp3 at all", true},
                    // An MP3's tag header with nothing but zeros where the frames should be.
                    NotAudio{"TagThenZeros",
                             std::string("ID3\x03\x00\x00\x00\x00\x00\x00", 10) + std::string(4000, '\0'), true}),
    [](const testing::TestParamInfo<NotAudio>& info) { return info.param.name; });

TEST(Recording, OpeningADirectoryGivesNoSound)
{
    DiskMix disk;
    AudioEngine engine;
    EXPECT_EQ(engine.openSound(std::filesystem::path(LW_AUDIO_FIXTURES)), nullptr);
}

class RecordingOutlivingEngine : public testing::TestWithParam<bool> {};

// A recording may outlive the engine: it then does nothing and says it is
// not playing, and either may go first.
TEST_P(RecordingOutlivingEngine, DoesNothingOnceTheEngineIsGone)
{
    const bool recordingGoesFirst = GetParam();
    DiskMix disk;
    auto engine = std::make_unique<AudioEngine>();
    std::shared_ptr<Sound> recording = engine->openSound(toneFixture());
    ASSERT_NE(recording, nullptr);
    recording->play();
    ASSERT_TRUE(recording->isPlaying());

    if (recordingGoesFirst) {
        recording.reset();
        engine.reset();
        return;
    }
    engine.reset();
    EXPECT_FALSE(recording->isPlaying());
    recording->setVolume(40);
    recording->play();
    EXPECT_FALSE(recording->isPlaying());
    recording->stop();
    recording.reset();
}

INSTANTIATE_TEST_SUITE_P(Order, RecordingOutlivingEngine, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "RecordingFirst" : "EngineFirst";
                         });

TEST(Recording, IsPlayingCanBeAskedWhileTheMainThreadPlaysAndStops)
{
    DiskMix disk;
    AudioEngine engine;
    std::shared_ptr<Sound> recording = engine.openSound(toneFixture());
    ASSERT_NE(recording, nullptr);
    std::atomic<bool> done{false};
    std::atomic<int> seenPlaying{0};
    // A process thread asks before every repeat; here as fast as it can.
    std::thread process([&] {
        while (!done.load())
            if (recording->isPlaying())
                seenPlaying.fetch_add(1);
    });
    // At least 50 rounds, and on until the process thread has caught the
    // recording playing at least once.
    const auto limit = Clock::now() + 3s;
    for (int i = 0; i < 50 || (seenPlaying.load() == 0 && Clock::now() < limit); ++i) {
        recording->setVolume(40);
        recording->play();
        std::this_thread::sleep_for(1ms);
        recording->stop();
    }
    done.store(true);
    process.join();
    EXPECT_FALSE(recording->isPlaying());
    EXPECT_GT(seenPlaying.load(), 0);
}

} // namespace
} // namespace lw::audio
