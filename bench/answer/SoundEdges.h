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
std::optional<double> firstOnset(const std::vector<float>& samples, int sampleRate, std::size_t from,
                                 std::size_t to);

// The frame where a sustained sound begins its release, looked for between
// `from` and `to`: the first place after `from` where the level falls 6 dB
// below the loudest of the 80 ms before it, then the corner of the best
// two-line fit to the level (in dB, over 40 ms Hann windows, a few
// periods of the lowest bass note, every half
// millisecond) around it: the sustained level's slow decay meets the
// release's fast fall there. A held piano note loses a few tenths of a dB
// in 40 ms; its release falls 12 dB in about 60 ms.
std::optional<double> releaseStart(const std::vector<float>& samples, int sampleRate, std::size_t from,
                                   std::size_t to);

} // namespace lw::bench
