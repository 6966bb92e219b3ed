// The music kept on the output stream's own time: through SDL's disk driver,
// which paces itself by sleeping whole milliseconds and runs per cents slower
// than the system clock, the steps still lie exactly their delays apart in
// what it wrote.
#include "DiskMix.h"

#include "audio/AudioEngine.h"
#include "audio/mix/MixAnalysis.h"
#include "score/NoteLock.h"
#include "score/Performer.h"
#include "score/StopSignal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace lw::audio {
namespace {

using namespace std::chrono_literals;

constexpr int kStrikes = 6;
constexpr std::int64_t kStepMicros = 525000; // three of medium's steps
constexpr std::int64_t kHeldMicros = 8000;

TEST(StreamTime, StepsLieTheirDelaysApartInTheStreamOfADeviceThatRunsOffTheSystemClock)
{
    unsetenv("SDL_DISKAUDIODELAY"); // the disk driver's own, real-time pace
    bool moved = true;
    const mix::Mix mix = test::playThroughMix([&](AudioEngine& engine) {
        ASSERT_TRUE(engine.pianoLoaded());
        Clock& clock = engine.clock();
        const double before = clock.nowMicros();
        std::this_thread::sleep_for(500ms); // the stream's line settles, as after start-up
        moved = clock.nowMicros() > before;
        NotePlayer& piano = engine.piano();
        NoteLock notes([&piano] { return &piano; }, clock);
        StopSignal stop;
        Performer performer(notes, stop, clock);
        for (int k = 0; k < kStrikes; ++k) {
            performer.sound(69, 110);
            performer.wait(kHeldMicros);
            performer.release(69);
            performer.wait(kStepMicros - kHeldMicros);
        }
        EXPECT_EQ(performer.missedSteps(), 0u);
    });
    EXPECT_TRUE(moved);
    // A struck note has died down to a sixth of its peak well before the next.
    const std::vector<std::size_t> onsets = mix::onsets(mix, 0.05f, mix.sampleRate / 100);
    ASSERT_EQ(onsets.size(), static_cast<std::size_t>(kStrikes));
    const long step = static_cast<long>(kStepMicros * mix.sampleRate / 1000000);
    // Each onset starts on the synthesiser's grid line nearest its frame:
    // within half a line (16 frames at twice the rate) either way.
    for (std::size_t k = 1; k < onsets.size(); ++k)
        EXPECT_NEAR(static_cast<long>(onsets[k] - onsets[k - 1]), step, 33) << "strike " << k;
}

} // namespace
} // namespace lw::audio
