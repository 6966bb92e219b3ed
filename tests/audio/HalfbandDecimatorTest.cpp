#include "audio/HalfbandDecimator.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace lw::audio {
namespace {

constexpr double kInputRate = 96000.0;
constexpr int kOutputFrames = 4096;

// Decimates a stereo sine (left at `hz`, right silent) given in slices of
// varying length, as the piano's slices come; returns the left output.
std::vector<float> decimateSine(double hz, const std::vector<int>& sliceLengths)
{
    std::vector<float> input(2 * 2 * kOutputFrames);
    for (int i = 0; i < 2 * kOutputFrames; ++i)
        input[2 * i] = static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * i / kInputRate));
    HalfbandDecimator decimator(2 * 512);
    std::vector<float> output(2 * kOutputFrames, 0.0f);
    int done = 0;
    for (std::size_t s = 0; done < kOutputFrames; ++s) {
        const int length = std::min(sliceLengths[s % sliceLengths.size()], kOutputFrames - done);
        decimator.addTo(&input[2 * 2 * done], length, &output[2 * done]);
        done += length;
    }
    std::vector<float> left(kOutputFrames);
    for (int i = 0; i < kOutputFrames; ++i)
        left[i] = output[2 * i];
    return left;
}

// Peak amplitude once the filter has filled.
double settledAmplitude(const std::vector<float>& signal)
{
    double highest = 0;
    for (std::size_t i = HalfbandDecimator::kTaps; i < signal.size(); ++i)
        highest = std::max(highest, std::abs(static_cast<double>(signal[i])));
    return highest;
}

struct GainCase {
    double hz;
    double lowest;
    double highest;
};

void PrintTo(const GainCase& c, std::ostream* os)
{
    *os << c.hz << " Hz";
}

class HalfbandGain : public testing::TestWithParam<GainCase> {};

TEST_P(HalfbandGain, PassesTheAudibleBandAndStopsWhatWouldFoldBack)
{
    const GainCase c = GetParam();
    const double gain = settledAmplitude(decimateSine(c.hz, {256}));
    EXPECT_GE(gain, c.lowest) << c.hz << " Hz";
    EXPECT_LE(gain, c.highest) << c.hz << " Hz";
}

INSTANTIATE_TEST_SUITE_P(Frequencies, HalfbandGain,
                         testing::Values(GainCase{100, 0.99, 1.01}, GainCase{1000, 0.99, 1.01},
                                         GainCase{10000, 0.99, 1.01}, GainCase{18000, 0.98, 1.02},
                                         // Would fold back to 20 kHz and below:
                                         GainCase{28000, 0.0, 1e-3}, GainCase{35000, 0.0, 1e-3},
                                         GainCase{45000, 0.0, 1e-3}),
                         [](const testing::TestParamInfo<GainCase>& info) {
                             return std::to_string(static_cast<int>(info.param.hz)) + "Hz";
                         });

TEST(HalfbandDecimator, GivesTheSameStreamWhateverTheSlices)
{
    const std::vector<float> whole = decimateSine(3000, {512});
    const std::vector<float> sliced = decimateSine(3000, {1, 37, 256, 5, 100});
    ASSERT_EQ(whole.size(), sliced.size());
    for (std::size_t i = 0; i < whole.size(); ++i)
        ASSERT_FLOAT_EQ(whole[i], sliced[i]) << "frame " << i;
}

class HalfbandImpulse : public testing::TestWithParam<int> {};

// Linear phase: an impulse comes out centred on the stated delay, so every
// partial of a note is delayed alike and its onset is not smeared.
TEST_P(HalfbandImpulse, ComesOutCentredOnTheStatedDelay)
{
    const int inputFrame = GetParam();
    std::vector<float> input(2 * 2 * 256, 0.0f);
    input[2 * inputFrame] = 1.0f;
    HalfbandDecimator decimator(2 * 256);
    std::vector<float> output(2 * 256, 0.0f);
    decimator.addTo(input.data(), 256, output.data());
    double weighted = 0;
    double total = 0;
    for (int i = 0; i < 256; ++i) {
        weighted += i * output[2 * i];
        total += output[2 * i];
    }
    EXPECT_NEAR(total, 0.5, 1e-3); // half the input frames make each output frame
    EXPECT_NEAR(weighted / total, inputFrame / 2.0 + HalfbandDecimator::delayFrames(), 1e-3);
}

INSTANTIATE_TEST_SUITE_P(InputFrames, HalfbandImpulse, testing::Values(0, 1, 10, 33));

} // namespace
} // namespace lw::audio
