#pragma once

#include "audio/mix/MixFile.h"

#include <cstddef>
#include <vector>

namespace lw::audio::mix {

// A stretch of frames [first, first + count), clipped to the mix.
struct Span {
    std::size_t first = 0;
    std::size_t count = 0;
};

// Largest absolute sample of either channel.
float peak(const Mix& mix, Span span);
float peak(const Mix& mix);
// Root mean square over both channels.
double rms(const Mix& mix, Span span);
// In decibels relative to full scale; -inf for silence.
double decibels(double level);

// The first frame from `from` on at which either channel's magnitude exceeds
// `threshold`; mix.frames() when there is none.
std::size_t firstAbove(const Mix& mix, float threshold, std::size_t from = 0);

// The frequency with the most energy in the span (left + right), searched
// with a Hann-windowed DFT on a 1 Hz grid between lowHz and highHz, then
// refined between the grid's neighbours. A DFT, not zero crossings: a
// piano's harmonics add crossings.
double dominantFrequency(const Mix& mix, Span span, double lowHz, double highHz);

// The amplitude of a sine at `hz` in the span (left channel), by a
// Hann-windowed DFT at exactly that frequency.
double amplitudeAt(const Mix& mix, Span span, double hz);

// Note onsets: the frames where the left channel first exceeds `threshold`
// after at least `quietFrames` below it. With the same note struck every
// time, the crossing lies at the same point of each attack, so the onsets
// are as exact as the frames.
std::vector<std::size_t> onsets(const Mix& mix, float threshold, std::size_t quietFrames);

} // namespace lw::audio::mix
