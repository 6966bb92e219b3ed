// The piano rendered ahead on a thread of its own, driven here block by
// block: the callback's side takes a block, then the piano's thread renders
// as far as the notes are known. Where a note lands is read from what the
// callback played.
#include "audio/PianoAhead.h"
#include "audio/NoteQueue.h"
#include "audio/PianoFromRing.h"
#include "audio/PianoRing.h"
#include "audio/PianoSynth.h"
#include "audio/Soundfonts.h"
#include "audio/StreamTime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace lw::audio {
namespace {

constexpr int kRate = 48000;
constexpr int kBlock = 256;
constexpr std::int64_t kBlockNanos = 1'000'000'000LL * kBlock / kRate;
// As the engine derives them (LatencyBudget): two blocks rendered ahead of
// the callback, and a call due now placed one block beyond them.
constexpr int kRenderAhead = 2 * kBlock;
constexpr double kPlacementSeconds = 3.0 * kBlock / kRate;
constexpr double kLookaheadSeconds = 0.200;
constexpr double kBlockMs = 1e3 * kBlock / kRate;
constexpr std::int64_t kStart = 1'000'000'000'000LL;
// From a note's start to its first sample above the threshold found here:
// the piano sample's own rise and the half-band filter's delay.
constexpr double kAttackMs = 1.75;

struct Case {
    std::string name;
    int callAheadBlocks;      // how many blocks before its due time the call is made (negative: after)
    int pianoThreadMisses;    // blocks before the due time for which the piano's thread does not run
    bool late;                // counted late
    double heardAfterPlaceMs; // when it sounds, from its place (due time plus placement)
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class PianoAheadPlaces : public testing::TestWithParam<Case> {};

TEST_P(PianoAheadPlaces, ANoteWhereItsCallAllows)
{
    const Case c = GetParam();
    PianoSynth synth(kRate * SynthSlices::oversamplingFor(kRate), 0.6, defaultSoundfontCandidates());
    ASSERT_TRUE(synth.loaded()) << synth.problem();
    NoteQueue queue(64);
    StreamTime time(kRate);
    PianoRing ring(kRenderAhead + 2 * kBlock);
    PianoAhead ahead(synth, queue, time, ring, kRate, NoteTiming::SampleAccurate, kPlacementSeconds, kRenderAhead);
    // No waiting for the piano here: this test's own loop is its thread.
    PianoFromRing renderer(ring, ahead, time, kRate,
                           BlockTimeLine::tuningFor(kLookaheadSeconds, static_cast<double>(kBlock) / kRate), 0.0);

    constexpr int kDueBlock = 60; // 320 ms in
    const int callBlock = kDueBlock - c.callAheadBlocks;
    const int pianoStops = kDueBlock - c.pianoThreadMisses;
    std::vector<float> heard;
    std::vector<float> block(2 * kBlock);
    // The device's blocks come exactly on time: the stream's time is the steady clock's.
    const std::int64_t dueNanos = kStart + kDueBlock * kBlockNanos;
    for (int b = 0; b < kDueBlock + 100; ++b) {
        const std::int64_t now = kStart + b * kBlockNanos;
        std::fill(block.begin(), block.end(), 0.0f);
        renderer.addTo(block.data(), kBlock, now);
        heard.insert(heard.end(), block.begin(), block.end());
        if (b == callBlock) {
            NoteEvent strike;
            strike.dueNanos = dueNanos;
            strike.note = 69;
            strike.velocity = 110;
            ASSERT_TRUE(queue.push(strike));
        }
        if (b < pianoStops || b >= kDueBlock)
            ahead.renderAhead();
    }

    std::size_t onset = 0;
    while (onset < heard.size() / 2 && std::abs(heard[2 * onset]) < 1e-3f)
        ++onset;
    ASSERT_LT(onset, heard.size() / 2) << "the note was not heard";
    const double place = time.frameOf(static_cast<double>(dueNanos) * 1e-3) + kPlacementSeconds * kRate;
    // Within the synthesiser's grid (a third of a millisecond either way).
    EXPECT_NEAR((static_cast<double>(onset) - place) / kRate * 1e3, c.heardAfterPlaceMs + kAttackMs, 0.5);
    EXPECT_EQ(ahead.notesLate(), c.late ? 1u : 0u);
    EXPECT_EQ(renderer.blocksShort() > 0, c.pianoThreadMisses > 0);
}

// A call made `blocksLate` blocks after its due time finds the render at the
// render-ahead past what the callback had taken, and sounds there.
constexpr double kFirstFreeAfterPlaceMs(int blocksLate)
{
    return (blocksLate - 1) * kBlockMs;
}

INSTANTIATE_TEST_SUITE_P(
    Calls, PianoAheadPlaces,
    testing::Values(Case{"AWholeLookaheadAhead", static_cast<int>(kLookaheadSeconds * 1e3 / kBlockMs), 0, false, 0.0},
                    Case{"OneBlockAhead", 1, 0, false, 0.0}, Case{"AtItsDueTime", 0, 0, false, 0.0},
                    // The placement's block of margin: a call that comes while the
                    // callback is into the block after its due time still finds its place.
                    Case{"OneBlockAfterItsDueTime", -1, 0, false, 0.0},
                    // Its place was rendered: at the first frame that was not, counted.
                    Case{"ThreeBlocksAfterItsDueTime", -3, 0, true, kFirstFreeAfterPlaceMs(3)},
                    // Longer than the ring held: the callback played part of the piano
                    // as silence, and the synthesiser's time must still be the stream's,
                    // whether the frames missed are rendered and dropped (a few) or
                    // skipped (many).
                    Case{"AfterThePianosThreadFellALittleBehind", 37, 20, false, 0.0},
                    Case{"AfterThePianosThreadFellFarBehind", 37, 40, false, 0.0}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// Callbacks back to back (a server refilling its buffer): the piano's
// thread has not yet rendered the block the callback takes. The callback
// wakes it and waits, up to its limit, rather than play a gap.
struct Wait {
    const char* name;
    double waitSeconds;
    bool short_;
};

class PianoFromRingWaits : public testing::TestWithParam<Wait> {};

TEST_P(PianoFromRingWaits, ForABlockThePianosThreadIsStillRendering)
{
    const Wait w = GetParam();
    PianoSynth synth(kRate * SynthSlices::oversamplingFor(kRate), 0.6, defaultSoundfontCandidates());
    ASSERT_TRUE(synth.loaded()) << synth.problem();
    NoteQueue queue(64);
    StreamTime time(kRate);
    PianoRing ring(kRenderAhead + 2 * kBlock);
    PianoAhead ahead(synth, queue, time, ring, kRate, NoteTiming::SampleAccurate, kPlacementSeconds, kRenderAhead);
    PianoFromRing renderer(ring, ahead, time, kRate,
                           BlockTimeLine::tuningFor(kLookaheadSeconds, static_cast<double>(kBlock) / kRate),
                           w.waitSeconds);
    std::vector<float> block(2 * kBlock);
    std::int64_t now = kStart;
    const auto take = [&] {
        renderer.addTo(block.data(), kBlock, now);
        now += kBlockNanos;
    };
    take(); // the stream begins; the piano follows it from here
    ahead.renderAhead();
    take();
    take(); // all that was rendered ahead is taken
    ASSERT_EQ(renderer.blocksShort(), 0u);
    // The piano's thread gets to run a millisecond into the next callback.
    std::thread piano([&ahead] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ahead.renderAhead();
    });
    now = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
              .count(); // the wait is timed from the callback's own start
    renderer.addTo(block.data(), kBlock, now);
    piano.join();
    EXPECT_EQ(renderer.blocksShort() > 0, w.short_);
    EXPECT_EQ(renderer.blocksWaited(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Callbacks, PianoFromRingWaits,
                         testing::Values(Wait{"WithoutWaiting", 0.0, true}, Wait{"WaitingUpToItsLimit", 0.100, false}),
                         [](const testing::TestParamInfo<Wait>& info) { return std::string(info.param.name); });

} // namespace
} // namespace lw::audio
