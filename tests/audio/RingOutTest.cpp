// Before the device closes, the releases are let ring on the stream's own
// frames: waitUntilHeard returns once the device has taken the releases and
// what is asked after them, not before (the close would cut them), and not
// long after (a quit would wait for nothing).
#include "DiskMix.h"

#include "audio/AudioEngine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace lw::audio {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(RingOut, WaitsUntilTheDeviceHasTakenTheReleaseAndWhatFollowsIt)
{
    constexpr double kAfterSeconds = 0.3;
    double placed = 0;
    double tookSeconds = 0;
    double waitSeconds = 0; // what the wait is for, on the wall clock
    bool heard = false;
    const mix::Mix mix = test::playThroughMix([&](AudioEngine& engine) {
        engine.piano().PlayNote(69, 100);
        std::this_thread::sleep_for(300ms);
        const double due = engine.clock().nowMicros();
        engine.piano().PlayNoteAt(69, 0, due);
        placed = engine.placedStreamFrame(due);
        const LatencyBudget& budget = engine.budget();
        waitSeconds = budget.placementSeconds + budget.serverBufferMs * 1e-3 + kAfterSeconds;
        const auto began = Clock::now();
        heard = engine.waitUntilHeard(due, kAfterSeconds);
        tookSeconds = std::chrono::duration<double>(Clock::now() - began).count();
    });
    ASSERT_FALSE(std::isnan(placed));
    EXPECT_TRUE(heard);
    // Everything the device took was written; the close adds a faded block.
    EXPECT_GE(static_cast<double>(mix.frames()), placed + kAfterSeconds * mix.sampleRate) << "the wait ended early";
    // The stream runs at about the wall clock's pace: the wait is about as
    // long as the time it waits for, and gives up half a second past it.
    EXPECT_LT(tookSeconds, waitSeconds + 0.6) << "the wait ran on past what it waited for";
}

TEST(RingOut, WithoutADeviceThereIsNothingToWaitFor)
{
    unsetenv("LOOPWRIGHT_SOUNDFONT"); // a problem of its own
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    {
        AudioEngine engine;
        ASSERT_FALSE(engine.deviceOpen());
        const auto began = Clock::now();
        EXPECT_TRUE(engine.waitUntilHeard(engine.clock().nowMicros(), 1.0));
        EXPECT_LT(Clock::now() - began, 100ms);
    }
    setenv("SDL_AUDIODRIVER", "disk", 1); // as the suite runs
}

} // namespace
} // namespace lw::audio
