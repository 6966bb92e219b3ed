// The piano rendered ahead on a thread of its own, driven here block by
// block: the callback's side takes a block, then the piano's thread renders
// as far as the notes are known. Where a note lands is read from what the
// callback played.
#include "audio/NoteQueue.h"
#include "audio/PianoAhead.h"
#include "audio/PianoRenderer.h"
#include "audio/PianoRing.h"
#include "audio/PianoSynth.h"
#include "audio/Soundfonts.h"
#include "audio/StreamTime.h"
#include "score/Clock.h"
#include "score/StopSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace lw::audio {
namespace {

constexpr int kRate = 48000;
constexpr int kBlock = 256;
constexpr std::int64_t kBlockNanos = 1'000'000'000LL * kBlock / kRate;
constexpr double kLatencySeconds = 0.100;
constexpr double kMarginSeconds = 0.020;   // any call may come this late
constexpr double kLateWakeSeconds = 0.060; // the music's, after a wait
constexpr double kAlwaysAheadSeconds = 2.0 * kBlock / kRate;
constexpr std::int64_t kStart = 1'000'000'000'000LL;
// From a note's start to its first sample above the threshold found here:
// the piano sample's own rise and the half-band filter's delay.
constexpr double kAttackMs = 1.75;

// The music's clock, as far as the test has let it run.
class SteppedClock final : public Clock {
public:
    double nowMicros() noexcept override { return now.load(); }
    void passTime(double, StopSignal&) override {}
    std::atomic<double> now{0.0};
};

struct Case {
    std::string name;
    double callLateMs;        // how long after its due time the call comes
    bool waitedFor;           // the music waited on the stream's time for the due time
    int pianoThreadMisses;    // blocks before the call for which the piano's thread does not run
    int musicStandsStill;     // blocks before the call for which the music's clock stands still
    bool late;                // counted late
    double heardAfterPlaceMs; // when it sounds, from its place (due time plus latency)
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
    SteppedClock music;
    PianoRing ring(kRate);
    PianoAhead ahead(synth, queue, time, music, ring, kRate, NoteTiming::SampleAccurate,
        {kLatencySeconds, kMarginSeconds, kLateWakeSeconds, kAlwaysAheadSeconds});
    PianoRenderer renderer(ring, ahead, time, kRate, kBlock, kLatencySeconds - kMarginSeconds);

    constexpr int kCallBlock = 60; // 320 ms in
    const int pianoResumes = kCallBlock;
    const int pianoStops = kCallBlock - c.pianoThreadMisses;
    std::vector<float> heard;
    std::vector<float> block(2 * kBlock);
    std::int64_t dueNanos = 0;
    for (int b = 0; b < kCallBlock + 100; ++b) {
        const std::int64_t now = kStart + b * kBlockNanos;
        std::fill(block.begin(), block.end(), 0.0f);
        renderer.addTo(block.data(), kBlock, now);
        heard.insert(heard.end(), block.begin(), block.end());
        // The device runs on while the music's time stands still: it takes
        // the stream further ahead of the music than the room allows.
        const std::int64_t callTime = kStart + (kCallBlock - c.musicStandsStill) * kBlockNanos;
        music.now = static_cast<double>(b <= kCallBlock ? std::min(now, callTime) : now) * 1e-3;
        const std::int64_t due = callTime - std::llround(c.callLateMs * 1e6);
        if (c.waitedFor && b == 1) {
            // The music waits for the due time (and is woken at once: its
            // sleep is not what is tested).
            StopSignal woken;
            woken.raise();
            time.passTime(static_cast<double>(due) * 1e-3, woken);
        }
        if (b == kCallBlock) {
            dueNanos = due;
            NoteEvent strike;
            strike.dueNanos = dueNanos;
            strike.note = 69;
            strike.velocity = 110;
            ASSERT_TRUE(queue.push(strike));
        }
        if (b < pianoStops || b >= pianoResumes)
            ahead.renderAhead();
    }

    std::size_t onset = 0;
    while (onset < heard.size() / 2 && std::abs(heard[2 * onset]) < 1e-3f)
        ++onset;
    ASSERT_LT(onset, heard.size() / 2) << "the note was not heard";
    const double place = time.frameOf(static_cast<double>(dueNanos) * 1e-3) + kLatencySeconds * kRate;
    // Within the synthesiser's grid (a third of a millisecond either way).
    EXPECT_NEAR((static_cast<double>(onset) - place) / kRate * 1e3, c.heardAfterPlaceMs + kAttackMs, 0.5);
    EXPECT_EQ(ahead.notesLate(), c.late ? 1u : 0u);
    EXPECT_EQ(renderer.blocksShort() > 0, c.pianoThreadMisses > 0);
}

// The piano's thread last rendered a block before the call came, up to
// where the calls due a margin before then sound, less the synthesiser's
// grid: a call later than that finds its place rendered and sounds at the
// first frame that is not.
constexpr double kFirstFreeAfterPlaceMs(double callLateMs)
{
    return callLateMs - kMarginSeconds * 1e3 - 1e3 * kBlock / kRate - 1e3 * NoteScheduler::kFluidControlFrames / kRate;
}

// With the device that far ahead, the piano's thread kept only the frames
// it always keeps rendered ahead of the callback, and a call due at the
// music's time sounds after them.
constexpr double kFirstFreeAfterTheDeviceRanAheadMs(int musicStoodStillBlocks)
{
    return musicStoodStillBlocks * 1e3 * kBlock / kRate + kAlwaysAheadSeconds * 1e3 -
        1e3 * NoteScheduler::kFluidControlFrames / kRate - kLatencySeconds * 1e3;
}

INSTANTIATE_TEST_SUITE_P(Calls, PianoAheadPlaces,
    testing::Values(Case{"OnTime", 0.0, false, 0, 0, false, 0.0},
        Case{"WithinTheMargin", 15.0, false, 0, 0, false, 0.0},
        Case{"LaterThanTheMargin", 50.0, false, 0, 0, true, kFirstFreeAfterPlaceMs(50.0)},
        // The music woke late from its wait: the render waited for its call.
        Case{"FromMusicThatWokeLate", 50.0, true, 0, 0, false, 0.0},
        // Later than the music may be: placed as any call that late.
        Case{"FromMusicThatWokeTooLate", 70.0, true, 0, 0, true, kFirstFreeAfterPlaceMs(70.0)},
        // The device ran 213 ms ahead of the music, further than the 80 ms
        // the piano is rendered ahead: the piano followed it without a gap,
        // and the call came late.
        Case{"WhileTheDeviceRanFarAhead", 0.0, false, 0, 40, true, kFirstFreeAfterTheDeviceRanAheadMs(40)},
        // Longer than the ring held: the callback played part of the piano
        // as silence, and the synthesiser's time must still be the stream's,
        // whether the frames missed are rendered and dropped (a few) or
        // skipped (many).
        Case{"AfterThePianosThreadFellALittleBehind", 0.0, false, 20, 0, false, 0.0},
        Case{"AfterThePianosThreadFellFarBehind", 0.0, false, 40, 0, false, 0.0}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

} // namespace
} // namespace lw::audio
