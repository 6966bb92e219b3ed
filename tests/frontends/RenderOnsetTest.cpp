// Where the render's notes land in the sound. The render places every call
// at its due time x rate, with no latency; the synthesiser starts a note at
// the start of a 64-frame control block (64 output frames at the output rate,
// 32 when it runs at twice the rate), and the render applies each call so that
// it starts at the block boundary nearest its due frame: each onset lies at
// that boundary, and the attack then crosses the finder's threshold a fixed
// number of frames later.
#include "audio/AudioEngine.h"
#include "audio/mix/MixAnalysis.h"
#include "processes/ProcessTable.h"
#include "processes/RandomSource.h"
#include "render/OfflinePiano.h"
#include "render/Performance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace lw::render {
namespace {

constexpr int kRate = 48000;
constexpr int kSynthBlock = 64; // FluidSynth's control block, in synthesiser frames
// A high note: its waves are short, so its attack crosses a level sharply.
constexpr std::int64_t kNote = 96;

// One note struck at every step of medium's first repeat that strikes
// anything, and let go soon after, so that each onset rises out of quiet.
std::vector<NoteCall> pulseAtMediumsSteps(std::vector<double>& strikes)
{
    SeededRandomSource random(1);
    const Performance medium = perform(processEntry(ProcessId::Medium), {1, std::nullopt}, random);
    std::set<double> times;
    for (const NoteCall& call : medium.calls)
        if (call.velocity > 0)
            times.insert(call.dueMicros);
    // Every third step: a gap of half a second, in which the last strike's
    // ring has died down; successive strikes fall on and between the
    // synthesiser's blocks.
    std::vector<NoteCall> pulse;
    std::size_t step = 0;
    for (double t : times) {
        if (step++ % 3 != 0)
            continue;
        strikes.push_back(t);
        pulse.push_back({kNote, 110, t});
        pulse.push_back({kNote, 0, t + 8000});
    }
    return pulse;
}

audio::mix::Mix renderPiano(const std::vector<NoteCall>& calls, int oversampling, double seconds)
{
    OfflinePiano piano(calls, kRate, oversampling, audio::defaultSoundfontCandidates(), audio::kDefaultPianoGain);
    EXPECT_TRUE(piano.loaded()) << piano.problem();
    audio::mix::Mix mix;
    mix.sampleRate = kRate;
    std::vector<float> block(2 * OfflinePiano::kBlockFrames);
    for (std::size_t done = 0; done < static_cast<std::size_t>(seconds * kRate); done += OfflinePiano::kBlockFrames) {
        std::fill(block.begin(), block.end(), 0.0f);
        piano.addTo(block.data(), OfflinePiano::kBlockFrames);
        for (int i = 0; i < OfflinePiano::kBlockFrames; ++i) {
            mix.left.push_back(block[2 * i]);
            mix.right.push_back(block[2 * i + 1]);
        }
    }
    return mix;
}

// A struck note stays above half its peak for tens of milliseconds and has
// fallen to a sixth of it before the next strike.
std::vector<std::size_t> onsetsOf(const audio::mix::Mix& mix)
{
    return audio::mix::onsets(mix, 0.05f, kRate / 100);
}

class RenderOnsets : public testing::TestWithParam<int> {};

TEST_P(RenderOnsets, LandAtTheSynthesisersBlockBoundaryNearestTheirDueSampleToTheSample)
{
    const int oversampling = GetParam();
    std::vector<double> strikes;
    const std::vector<NoteCall> pulse = pulseAtMediumsSteps(strikes);
    ASSERT_EQ(strikes.size(), 19u); // a third of seven strikes a bar, eight bars

    const audio::mix::Mix mix = renderPiano(pulse, oversampling, strikes.back() * 1e-6 + 0.5);
    const std::vector<std::size_t> onsets = onsetsOf(mix);
    ASSERT_EQ(onsets.size(), strikes.size());
    std::vector<long> afterBlock;
    long worstOff = 0;
    for (std::size_t k = 0; k < strikes.size(); ++k) {
        const double due = strikes[k] * kRate / 1e6; // output frames, exact for medium
        ASSERT_EQ(due, std::floor(due));
        const long synthFrame = static_cast<long>(oversampling * due);
        const long block = (synthFrame + kSynthBlock / 2) / kSynthBlock * kSynthBlock / oversampling;
        afterBlock.push_back(static_cast<long>(onsets[k]) - block);
        // From the sound alone: where this note started, counted from the
        // first one (due at frame 0, so its onset is the attack's own rise).
        const long started = static_cast<long>(onsets[k]) - static_cast<long>(onsets[0]);
        worstOff = std::max(worstOff, std::abs(started - static_cast<long>(due)));
    }
    ASSERT_EQ(strikes[0], 0.0);
    const auto [low, high] = std::minmax_element(afterBlock.begin(), afterBlock.end());
    EXPECT_LE(*high - *low, 1) << "onsets move against their blocks by " << *low << " to " << *high << " frames";
    // The constant is the attack's own rise to the finder's level: a few
    // milliseconds at most (a latency, or the filter's delay left in, would
    // add tens of frames to every onset, and the first is due at frame 0).
    EXPECT_GE(*low, 0);
    EXPECT_LT(*high, 5 * kRate / 1000);
    // And no note starts more than half a block (32 synthesiser frames) from
    // its due sample, give or take the frame on which the finder's threshold
    // falls.
    EXPECT_LE(worstOff, kSynthBlock / 2 / oversampling + 1);
    RecordProperty("onset_after_block_frames", std::to_string(*low));
    RecordProperty("furthest_block_from_due_frames", std::to_string(worstOff));
}

// The render runs the synthesiser at the output rate; the live piano at twice it.
INSTANTIATE_TEST_SUITE_P(Oversampling, RenderOnsets, testing::Values(1, 2));

} // namespace
} // namespace lw::render
