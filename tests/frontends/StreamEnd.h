#pragma once

#include "audio/mix/MixAnalysis.h"

#include <algorithm>
#include <cmath>

namespace lw::test {

// How far the sound fell at the end of a stream that the device closed,
// in dB: the loudest 20 ms of the music before the end against the last
// 40 ms before the device's closing block (a fade to silence). A note
// released before the close has fallen by 10 dB or more there; a note still
// held has not (a held piano note fades by a few dB a second).
inline double fallAtTheEnd(const audio::mix::Mix& mix, std::size_t closingBlockFrames = 1024)
{
    using namespace audio::mix;
    const std::size_t rate = static_cast<std::size_t>(mix.sampleRate);
    const std::size_t window = rate / 50;
    const std::size_t tail = rate / 25;
    if (mix.frames() < rate + closingBlockFrames)
        return 0.0;
    const std::size_t tailStart = mix.frames() - closingBlockFrames - tail;
    double loudest = 0.0;
    for (std::size_t at = mix.frames() - rate; at + window <= mix.frames() - 3 * rate / 10; at += window)
        loudest = std::max(loudest, rms(mix, {at, window}));
    return decibels(loudest) - decibels(rms(mix, {tailStart, tail}));
}

} // namespace lw::test
