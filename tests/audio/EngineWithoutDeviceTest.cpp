#include "DiskMix.h"

#include "audio/AudioEngine.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace lw::audio {
namespace {

TEST(EngineWithoutDevice, SaysHowToChooseADriverAndGoesOnSilent)
{
    // A caller's own soundfont would be a problem of its own, said first.
    unsetenv("LOOPWRIGHT_SOUNDFONT");
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    AudioEngine engine;

    EXPECT_FALSE(engine.deviceOpen());
    ASSERT_FALSE(engine.problems().empty());
    const std::string& message = engine.problems().front();
    EXPECT_NE(message.find("SDL_AUDIODRIVER"), std::string::npos) << message;
    EXPECT_NE(message.find("SDL:"), std::string::npos) << "SDL's own words are missing: " << message;

    // Note calls are taken and go nowhere.
    for (int i = 0; i < 200; ++i)
        engine.piano().PlayNote(60 + i % 12, i % 2 == 0 ? 100 : 0);
    EXPECT_EQ(engine.stats().notesDropped, 0u);
    EXPECT_EQ(engine.stats().blocksRendered, 0u);

    // A readable recording opens, and never plays.
    std::shared_ptr<Sound> recording = engine.openSound(test::toneFixture());
    ASSERT_NE(recording, nullptr);
    recording->setVolume(40);
    recording->play();
    EXPECT_FALSE(recording->isPlaying());
    recording->stop();
    EXPECT_FALSE(recording->isPlaying());
    EXPECT_EQ(engine.openSound(test::scratchFile("missing.mp3")), nullptr);
}

// The device is one per process: a second engine stays silent rather than
// open a second stream beside the first.
TEST(EngineWithoutDevice, ASecondEngineAtOnceStaysSilentAndLeavesTheFirstAlone)
{
    unsetenv("LOOPWRIGHT_SOUNDFONT"); // a problem of its own, as above
    test::DiskMix disk;
    AudioEngine first;
    ASSERT_TRUE(first.deviceOpen());
    {
        AudioEngine second;
        EXPECT_FALSE(second.deviceOpen());
        ASSERT_EQ(second.problems().size(), 1u);
        second.piano().PlayNote(60, 100);
        EXPECT_EQ(second.stats().notesQueued, 0u);
    }
    const auto blocks = first.stats().blocksRendered;
    EXPECT_TRUE(lw::test::eventually([&] { return first.stats().blocksRendered > blocks; }));
    std::shared_ptr<Sound> recording = first.openSound(test::toneFixture());
    ASSERT_NE(recording, nullptr);
    recording->play();
    EXPECT_TRUE(recording->isPlaying());
}

} // namespace
} // namespace lw::audio
