// The finders of a press's answer, on signals whose true frames are known.
#include "SoundEdges.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using lw::bench::firstOnset;
using lw::bench::releaseStart;
using lw::bench::releaseStartAgainst;

constexpr int kRate = 48000;
constexpr double kPi = 3.14159265358979323846;

// A tone of a few partials from `root` Hz, the loudest partial first.
double tone(double root, std::size_t frame)
{
    const double t = static_cast<double>(frame) / kRate;
    return std::sin(2 * kPi * root * t) + 0.5 * std::sin(2 * kPi * 2 * root * t + 0.3) +
           0.25 * std::sin(2 * kPi * 4 * root * t + 1.1);
}

// A quiet noise floor, as a capture's dither and the reverb's last tail.
std::vector<float> floorOf(std::size_t frames, float level)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-level, level);
    std::vector<float> samples(frames);
    for (float& s : samples)
        s = noise(random);
    return samples;
}

struct OnsetCase {
    const char* name;
    double root;
    double amplitude;
    std::size_t onset; // the true frame
    double tailBefore; // a fading sound still there before it (0: none)
};

TEST(SoundEdges, FirstOnsetIsFoundWithinAQuarterMillisecond)
{
    const OnsetCase cases[] = {
        {"loud chord out of silence", 110, 0.2, 24000, 0},
        {"quiet low note out of silence", 73.4, 0.02, 30011, 0},
        {"over the last sound's tail", 146.8, 0.2, 28000, 0.004},
        {"high dyad", 587.3, 0.1, 26543, 0},
        {"a very quiet note: the first threshold a quarter of its peak", 110, 0.004, 25000, 0},
    };
    for (const OnsetCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> samples = floorOf(3 * kRate, 3e-5f);
        for (std::size_t f = 0; f < samples.size(); ++f) {
            if (c.tailBefore > 0 && f < c.onset)
                samples[f] += static_cast<float>(c.tailBefore * std::exp(-3.0 * f / kRate) * tone(220, f));
            if (f >= c.onset) {
                const double since = static_cast<double>(f - c.onset) / kRate;
                const double attack = std::min(1.0, since / 0.002); // a hammer's rise over two milliseconds
                samples[f] += static_cast<float>(c.amplitude * attack * std::exp(-4.0 * since) * tone(c.root, f));
            }
        }
        // Looked for from well before it (a press heard late) and from just before it.
        for (std::size_t from : {c.onset - 9000, c.onset - 100}) {
            const auto found = firstOnset(samples, kRate, from, samples.size());
            ASSERT_TRUE(found.has_value());
            EXPECT_NEAR(*found, static_cast<double>(c.onset), 12.0) << "from " << from;
        }
    }
}

TEST(SoundEdges, NoOnsetInSilence)
{
    const std::vector<float> samples = floorOf(kRate, 3e-5f);
    EXPECT_FALSE(firstOnset(samples, kRate, 2000, samples.size()).has_value());
}

struct ReleaseCase {
    const char* name;
    double root;
    double releaseDbPerMs; // how fast the dampers bring it down
    std::size_t from;      // where the search begins
    std::size_t release;   // the true frame
};

TEST(SoundEdgesRelease, ReleaseStartIsFoundWithinAMillisecond)
{
    const ReleaseCase cases[] = {
        {"a chord released 100 ms into the search", 110, 0.2, 24000, 28800},
        {"released 20 ms into the search", 146.8, 0.2, 24000, 24960},
        {"a low pair, slower dampers", 73.4, 0.1, 20000, 27000},
        {"a high dyad", 587.3, 0.3, 24000, 30013},
    };
    for (const ReleaseCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> samples = floorOf(2 * kRate, 3e-5f);
        for (std::size_t f = 0; f < samples.size(); ++f) {
            // Struck long before, decaying slowly (10 dB a second), then released.
            double db = -10.0 * static_cast<double>(f) / kRate;
            if (f >= c.release)
                db -= c.releaseDbPerMs * static_cast<double>(f - c.release) * 1000.0 / kRate;
            samples[f] += static_cast<float>(0.1 * std::pow(10.0, db / 20.0) * tone(c.root, f));
        }
        const auto found = releaseStart(samples, kRate, c.from, samples.size());
        ASSERT_TRUE(found.has_value());
        EXPECT_NEAR(*found, static_cast<double>(c.release), 48.0);
    }
}

TEST(SoundEdgesRelease, NoReleaseInASustainedSound)
{
    std::vector<float> samples(kRate);
    for (std::size_t f = 0; f < samples.size(); ++f)
        samples[f] = static_cast<float>(0.1 * std::pow(10.0, -0.5 * static_cast<double>(f) / kRate) * tone(110, f));
    EXPECT_FALSE(releaseStart(samples, kRate, 4800, samples.size()).has_value());
}

// Against the same notes unreleased: notes that beat against each other
// (their level wobbles by decibels every few milliseconds) and a release
// whose fall is slow beside that wobble; the stretch before the release
// differs by the capture's rounding to 16 bits.
TEST(SoundEdgesRelease, ReleaseStartAgainstTheUnreleasedIsFoundWithinAMillisecond)
{
    const ReleaseCase cases[] = {
        {"beating chord, the dampers' usual fall", 110, 0.2, 24000, 28800},
        {"beating chord, a slow fall", 73.4, 0.1, 24000, 27013},
        {"released 30 ms into the search", 146.8, 0.2, 24000, 25440},
    };
    for (const ReleaseCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> unreleased(2 * kRate), heard(2 * kRate);
        for (std::size_t f = 0; f < unreleased.size(); ++f) {
            const double beating = tone(c.root, f) + tone(c.root * 1.006, f) + 0.7 * tone(c.root * 1.5, f);
            const double sound = 0.05 * std::pow(10.0, -0.5 * static_cast<double>(f) / kRate) * beating;
            double db = 0;
            if (f >= c.release)
                db = -c.releaseDbPerMs * static_cast<double>(f - c.release) * 1000.0 / kRate;
            unreleased[f] = static_cast<float>(sound);
            heard[f] = std::round(static_cast<float>(sound * std::pow(10.0, db / 20.0)) * 32768.0f) / 32768.0f;
        }
        const auto found = releaseStartAgainst(heard, unreleased, kRate, c.from, heard.size());
        ASSERT_TRUE(found.has_value());
        EXPECT_NEAR(*found, static_cast<double>(c.release), 48.0);
    }
}

} // namespace
