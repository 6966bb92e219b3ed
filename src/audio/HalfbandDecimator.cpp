#include "audio/HalfbandDecimator.h"

#include <cmath>
#include <numbers>

namespace lw::audio {

namespace {

// Kaiser window shape for about 80 dB of stop-band attenuation.
constexpr double kKaiserBeta = 7.86;

} // namespace

HalfbandDecimator::HalfbandDecimator(int maxInputFrames)
    : left_(kTaps - 1 + maxInputFrames, 0.0f)
    , right_(kTaps - 1 + maxInputFrames, 0.0f)
{
    const int middle = kTaps / 2;
    const double windowScale = std::cyl_bessel_i(0.0, kKaiserBeta);
    double sum = 0;
    std::array<double, kTaps> h{};
    for (int i = 0; i < kTaps; ++i) {
        const int n = i - middle;
        // Cut-off at a quarter of the input rate: every other tap is zero.
        const double sinc = n == 0 ? 0.5 : std::sin(std::numbers::pi * n / 2.0) / (std::numbers::pi * n);
        const double r = static_cast<double>(n) / middle;
        const double window = std::cyl_bessel_i(0.0, kKaiserBeta * std::sqrt(1.0 - r * r)) / windowScale;
        h[i] = sinc * window;
        sum += h[i];
    }
    for (int i = 0; i < kTaps; ++i)
        taps_[i] = static_cast<float>(h[i] / sum); // unity gain at DC
}

void HalfbandDecimator::addTo(const float* input, int outputFrames, float* mix) noexcept
{
    const int inputFrames = 2 * outputFrames;
    const int history = kTaps - 1;
    for (int i = 0; i < inputFrames; ++i) {
        left_[history + i] = input[2 * i];
        right_[history + i] = input[2 * i + 1];
    }
    for (int j = 0; j < outputFrames; ++j) {
        // Output j's window is the kTaps inputs ending with this call's
        // input 2j + 1, which sits at history + 2j + 1.
        const float* l = &left_[2 * j + 1];
        const float* r = &right_[2 * j + 1];
        float sumLeft = 0;
        float sumRight = 0;
        for (int k = 0; k < kTaps; ++k) {
            sumLeft += taps_[k] * l[k];
            sumRight += taps_[k] * r[k];
        }
        mix[2 * j] += sumLeft;
        mix[2 * j + 1] += sumRight;
    }
    for (int i = 0; i < history; ++i) {
        left_[i] = left_[inputFrames + i];
        right_[i] = right_[inputFrames + i];
    }
}

} // namespace lw::audio
