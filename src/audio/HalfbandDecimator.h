#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace lw::audio {

// Halves the rate of an interleaved stereo stream with a linear-phase
// half-band low-pass (Kaiser-windowed sinc): flat to 20 kHz at a 96 kHz
// input, about 80 dB down from 28 kHz, so that nothing audible folds back.
// Its delay is constant (a few output frames), as every note's latency must
// be. Keeps its history across calls, so a stream may come in slices of any
// length.
class HalfbandDecimator {
public:
    static constexpr int kTaps = 63;

    // [main] `maxInputFrames` bounds one call's input.
    explicit HalfbandDecimator(int maxInputFrames);

    // [piano] Reads 2 * outputFrames interleaved stereo
    // frames from `input` and adds outputFrames frames into `mix`.
    void addTo(const float* input, int outputFrames, float* mix) noexcept;

    // [any] Output frames of delay the filter adds: input frame 2j
    // comes out centred on output frame j + delayFrames().
    static constexpr double delayFrames() { return (kTaps - 3) / 4.0; }

private:
    std::array<float, kTaps> taps_{};
    // Per channel: the last kTaps - 1 input samples, then this call's input.
    std::vector<float> left_;
    std::vector<float> right_;
};

} // namespace lw::audio
