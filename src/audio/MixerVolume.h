#pragma once

#include <algorithm>

namespace lw::audio {

// Any thread. The program's volume scale, 0 to 100 (clamped), onto the
// mixer's 0 to 128 (MIX_MAX_VOLUME), rounded: 40 gives 51.
constexpr int mixerVolumeOf(int volume)
{
    constexpr int kMixerMax = 128;
    return (std::clamp(volume, 0, 100) * kMixerMax + 50) / 100;
}

} // namespace lw::audio
