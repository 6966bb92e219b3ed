#pragma once

#include "audio/AudioEngine.h"
#include "audio/mix/MixFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <utility>

namespace lw::audio::test {

// Points SDL's disk driver at a file of the running test's own, so that tests
// run side by side never write to the same one. Make it before the engine.
class DiskMix {
public:
    DiskMix();

    const std::filesystem::path& file() const { return file_; }
    // What the device wrote; read once the engine is gone.
    mix::Mix read(int sampleRate) const;

private:
    std::filesystem::path file_;
};

// Runs `play` on a fresh engine whose device writes to this test's own file,
// and gives back what it wrote once the engine is gone.
template <class Play>
mix::Mix playThroughMix(Play&& play, AudioOptions options = {})
{
    DiskMix disk;
    int sampleRate = 0;
    {
        AudioEngine engine(std::move(options));
        sampleRate = engine.sampleRate();
        EXPECT_TRUE(engine.deviceOpen());
        if (engine.deviceOpen())
            play(engine);
    }
    return disk.read(sampleRate);
}

// A file under the test's own directory for mixes, for fixtures a test makes.
std::filesystem::path scratchFile(const std::string& name);

// The committed test recording: a 0.5 s sine at 1500 Hz (see
// scripts/make-test-fixtures.sh).
std::filesystem::path toneFixture();
inline constexpr double kToneHz = 1500.0;
inline constexpr auto kToneLength = std::chrono::milliseconds(500);

} // namespace lw::audio::test
