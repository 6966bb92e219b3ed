#pragma once

#include <algorithm>

namespace lw::audio {

// [any] The program's volume scale, 0 to 100 (clamped), onto a 0 to
// 128 scale, rounded: 40 gives 51. The recording has always sounded at this
// scale's loudness (it was a mixer's volume), so it stays.
constexpr int mixerVolumeOf(int volume)
{
    constexpr int kMixerMax = 128;
    return (std::clamp(volume, 0, 100) * kMixerMax + 50) / 100;
}

// [any] The recording's linear gain at `volume` (0 to 100): 40 gives 51/128.
constexpr float recordingGainOf(int volume)
{
    return static_cast<float>(mixerVolumeOf(volume)) / 128.0f;
}

} // namespace lw::audio
