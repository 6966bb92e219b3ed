#pragma once

#include <cstddef>
#include <optional>
#include <vector>

// Where a press is heard in a captured stream: the first strike after a
// start, and the moment the releases begin after a stop. Plain functions on
// one channel of samples, so that they can be checked on signals whose true
// frames are known.
namespace lw::bench {

// The first onset at or after frame `from` and before `to`: the frame where
// a sound rises out of what was there before. The floor is the loudest
// sample of the 20 ms before `from`; a sound is found where a sample rises
// above four times it (and above -60 dBFS), and its onset is traced back to
// the end of the last half-millisecond that stayed under 2 % of the sound's
// own peak (twice the floor at least): a piano's attack rises within a
// millisecond, and a threshold alone would place it late by as much.
std::optional<double> firstOnset(const std::vector<float>& samples, int sampleRate, std::size_t from, std::size_t to);

// The frame where a sustained sound begins its release, looked for between
// `from` and `to`: the first place after `from` where the level (in dB,
// over 40 ms Hann windows, a few periods of the lowest bass note, every half
// millisecond) falls 6 dB below the loudest of the 80 ms before it; then,
// over the 150 ms up to there, the best fit of two lines, one before and
// one after a corner (the windows that straddle it left out), and the
// corner where the line after meets the line through the last 30 ms
// before. A held piano note loses a few tenths of a dB in that time; its
// release falls 12 dB in about 60 ms.
std::optional<double> releaseStart(const std::vector<float>& samples, int sampleRate, std::size_t from, std::size_t to);

// The same against `unreleased`: the same sound as it would have gone on
// without the release, lined up frame for frame with `samples` (a render of
// the same notes). The level of the one less the other's (10 ms Hann
// windows) holds near 0 dB until the release and then falls: the beating
// of the notes, in both alike, drops out, and the corner is sharp.
std::optional<double> releaseStartAgainst(const std::vector<float>& samples, const std::vector<float>& unreleased,
                                          int sampleRate, std::size_t from, std::size_t to);

} // namespace lw::bench
