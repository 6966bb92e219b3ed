/*
 * Checks that mixerVolumeOf maps the program's 0–100 scale onto 0–128, rounding to the nearest
 * step and clamping values outside the range.
 */
#include "audio/MixerVolume.h"

#include <gtest/gtest.h>

#include <utility>

namespace lw::audio {
namespace {

class MixerVolume : public testing::TestWithParam<std::pair<int, int>> {};

TEST_P(MixerVolume, MapsTheProgramsScaleOntoTheMixersRoundedAndClamped)
{
    const auto [programVolume, mixerVolume] = GetParam();
    EXPECT_EQ(mixerVolumeOf(programVolume), mixerVolume);
}

// For example, 40 maps to 51.2 and rounds to 51; 99 maps to 126.72 and rounds to 127; -5 and 150
// clamp to 0 and 128.
INSTANTIATE_TEST_SUITE_P(Volumes, MixerVolume,
                         testing::Values(std::pair{0, 0}, std::pair{1, 1}, std::pair{40, 51}, std::pair{50, 64},
                                         std::pair{99, 127}, std::pair{100, 128}, std::pair{-5, 0},
                                         std::pair{150, 128}));

} // namespace
} // namespace lw::audio
