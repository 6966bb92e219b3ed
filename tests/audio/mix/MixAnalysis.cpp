/*
 * Measures a mix the device wrote: its level (peak, RMS, decibels), where sound starts
 * (firstAbove, onsets), and pitch or sine amplitude by a Hann-windowed DFT taken at chosen
 * frequencies. Every function that takes a span clips it to the mix first, so a span past the end
 * reads fewer frames or none.
 */
#include "audio/mix/MixAnalysis.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

namespace lw::audio::mix {

namespace {

Span clip(const Mix& mix, Span span)
{
    // Clamping the start to frames() first keeps the subtraction below from wrapping: a span from
    // 1000 on a 600-frame mix becomes {600, 0}.
    const std::size_t first = std::min(span.first, mix.frames());
    return {first, std::min(span.count, mix.frames() - first)};
}

// The span's samples (left + right, or left alone) under a Hann window,
// scaled so that a sine of amplitude A reads A in magnitudeAt().
std::vector<double> windowed(const Mix& mix, Span span, bool leftOnly)
{
    std::vector<double> x(span.count);
    double windowSum = 0;
    for (std::size_t i = 0; i < span.count; ++i) {
        const std::size_t f = span.first + i;
        const double window =
            0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(span.count));
        x[i] = window * (leftOnly ? mix.left[f] : mix.left[f] + mix.right[f]);
        windowSum += window;
    }
    for (double& v : x)
        v *= windowSum > 0 ? 2.0 / windowSum : 0.0;
    return x;
}

// Magnitude of the DFT of `x` at `hz`, with a rotating phasor instead of a
// sine and cosine per sample.
double magnitudeAt(const std::vector<double>& x, int sampleRate, double hz)
{
    const std::complex<double> turn = std::polar(1.0, -2.0 * std::numbers::pi * hz / sampleRate);
    std::complex<double> phasor = 1.0;
    std::complex<double> sum = 0.0;
    for (double v : x) {
        sum += v * phasor;
        phasor *= turn;
    }
    return std::abs(sum);
}

} // namespace

float peak(const Mix& mix, Span span)
{
    span = clip(mix, span);
    float highest = 0;
    for (std::size_t f = span.first; f < span.first + span.count; ++f)
        highest = std::max({highest, std::abs(mix.left[f]), std::abs(mix.right[f])});
    return highest;
}

float peak(const Mix& mix)
{
    return peak(mix, {0, mix.frames()});
}

double rms(const Mix& mix, Span span)
{
    span = clip(mix, span);
    if (span.count == 0)
        return 0;
    double sum = 0;
    for (std::size_t f = span.first; f < span.first + span.count; ++f)
        sum += double(mix.left[f]) * mix.left[f] + double(mix.right[f]) * mix.right[f];
    // The sum holds two samples per frame, so it is divided by twice the frame count.
    return std::sqrt(sum / (2.0 * static_cast<double>(span.count)));
}

double decibels(double level)
{
    return level > 0 ? 20.0 * std::log10(level) : -std::numeric_limits<double>::infinity();
}

std::size_t firstAbove(const Mix& mix, float threshold, std::size_t from)
{
    for (std::size_t f = from; f < mix.frames(); ++f)
        if (std::abs(mix.left[f]) > threshold || std::abs(mix.right[f]) > threshold)
            return f;
    return mix.frames();
}

double dominantFrequency(const Mix& mix, Span span, double lowHz, double highHz)
{
    const std::vector<double> x = windowed(mix, clip(mix, span), false);
    double best = lowHz;
    double bestMagnitude = -1;
    for (double hz = lowHz; hz <= highHz; hz += 1.0) {
        const double m = magnitudeAt(x, mix.sampleRate, hz);
        if (m > bestMagnitude) {
            bestMagnitude = m;
            best = hz;
        }
    }
    // Refine within the grid step by a parabola through the neighbours.
    const double below = magnitudeAt(x, mix.sampleRate, best - 1.0);
    const double above = magnitudeAt(x, mix.sampleRate, best + 1.0);
    const double curvature = below - 2.0 * bestMagnitude + above;
    return curvature < 0 ? best + 0.5 * (below - above) / curvature : best;
}

double amplitudeAt(const Mix& mix, Span span, double hz)
{
    return magnitudeAt(windowed(mix, clip(mix, span), true), mix.sampleRate, hz);
}

std::vector<std::size_t> onsets(const Mix& mix, float threshold, std::size_t quietFrames)
{
    std::vector<std::size_t> found;
    // The count starts full, so a sound at frame 0 counts as an onset.
    std::size_t quiet = quietFrames; // the stream begins quiet
    for (std::size_t f = 0; f < mix.frames(); ++f) {
        if (std::abs(mix.left[f]) > threshold) {
            // Any loud frame resets the count, so the swings of a decaying note never start a
            // second onset inside the quiet window.
            if (quiet >= quietFrames)
                found.push_back(f);
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return found;
}

} // namespace lw::audio::mix
