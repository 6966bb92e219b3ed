// The one latency budget: every timing figure from the options, and the
// engine taking each figure it uses from it.
#include "DiskMix.h"

#include "audio/AudioEngine.h"
#include "audio/LatencyBudget.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>

namespace lw::audio {
namespace {

struct BudgetCase {
    const char* name;
    LatencyOptions options;
    // What follows from them.
    double blockMs;
    int serverBufferMs;
    int renderAheadFrames;
    double placementMs;
    double lookaheadMs;
    int pianoRingFrames;
    double lineAheadMs;
    double lineBehindMs;
    friend void PrintTo(const BudgetCase& c, std::ostream* os) { *os << c.name; }
};

class Budget : public testing::TestWithParam<BudgetCase> {};

TEST_P(Budget, DerivesEveryFigureFromTheOptions)
{
    const BudgetCase& c = GetParam();
    const LatencyBudget b = LatencyBudget::of(c.options);
    EXPECT_NEAR(b.blockSeconds * 1e3, c.blockMs, 1e-3);
    EXPECT_EQ(b.serverBufferMs, c.serverBufferMs);
    EXPECT_EQ(b.renderAheadFrames, c.renderAheadFrames);
    EXPECT_NEAR(b.placementSeconds * 1e3, c.placementMs, 1e-3);
    EXPECT_NEAR(b.lookaheadSeconds * 1e3, c.lookaheadMs, 1e-3);
    EXPECT_EQ(b.pianoRingFrames, c.pianoRingFrames);
    EXPECT_NEAR(b.lineTuning.aheadToleranceSeconds * 1e3, c.lineAheadMs, 1e-3);
    EXPECT_NEAR(b.lineTuning.behindToleranceSeconds * 1e3, c.lineBehindMs, 1e-3);
    EXPECT_NEAR(b.pianoWaitSeconds, b.blockSeconds / 2, 1e-12);
    // What holds for any options: a call due now lands past what is
    // rendered, the ring holds the render ahead, and the music's calls come
    // before a burst that takes the server's whole buffer reaches them.
    EXPECT_GT(b.placementSeconds * c.options.sampleRate, b.renderAheadFrames);
    EXPECT_GE(b.pianoRingFrames, b.renderAheadFrames + c.options.blockFrames);
    EXPECT_GE(b.lookaheadSeconds, b.serverBufferMs * 1e-3 + b.placementSeconds);
}

INSTANTIATE_TEST_SUITE_P(
    LatencyBudget, Budget,
    testing::Values(
        BudgetCase{"TheDefaults", {}, 5.3333, 20, 512, 21.3333, 200.0, 1024, 168.6667, 184.0},
        BudgetCase{
            "TheFormerDefaults", {48000, 512, 50.0, 200.0}, 10.6667, 50, 1024, 42.6667, 200.0, 1792, 147.3333, 168.0},
        // Two blocks rendered ahead, whatever the server's buffer.
        BudgetCase{"LargeBlocksAtCdRate",
                   {44100, 1024, 150.0, 100.0},
                   23.2200,
                   150,
                   2048,
                   92.8798,
                   242.8798,
                   3328,
                   140.0,
                   173.2200},
        BudgetCase{"SmallBlocks", {48000, 256, 20.0, 200.0}, 5.3333, 20, 512, 21.3333, 200.0, 1024, 168.6667, 184.0},
        // A lookahead shorter than the server's buffer would let a burst of
        // callbacks find notes not yet called: it is raised to cover it.
        BudgetCase{"ALookaheadTooShortForTheBuffer",
                   {48000, 512, 300.0, 50.0},
                   10.6667,
                   300,
                   1024,
                   42.6667,
                   342.6667,
                   1792,
                   290.0,
                   310.6667},
        // No buffer at all is not something a server takes: one millisecond.
        BudgetCase{
            "NoServerBuffer", {48000, 512, 0.0, 200.0}, 10.6667, 1, 1024, 42.6667, 200.0, 1792, 147.3333, 168.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LatencyBudget, TheMidiOutputIsPlacedTwoPeriodsOnAndItsLineHasTheLookaheadsRoom)
{
    EXPECT_DOUBLE_EQ(LatencyBudget::midiPlacementSeconds(256.0 / 48000), 512.0 / 48000);
    const BlockTimeLine::Tuning tuning = LatencyBudget::midiLineTuning(0.200, 256.0 / 48000);
    EXPECT_NEAR(tuning.aheadToleranceSeconds, 0.200 - 256.0 / 48000 - 0.010, 1e-9);
    EXPECT_NEAR(tuning.behindToleranceSeconds, 0.200, 1e-9);
}

// The engine uses the figures of its budget, and the budget follows its
// options: a change of options changes what the piano asks of the music.
TEST(LatencyBudget, TheEngineTakesEveryFigureItUsesFromItsBudget)
{
    const test::DiskMix disk;
    for (const LatencyOptions& options : {LatencyOptions{}, LatencyOptions{48000, 256, 20.0, 300.0}}) {
        AudioOptions audio;
        audio.timing = options;
        AudioEngine engine(audio);
        ASSERT_TRUE(engine.deviceOpen()) << engine.problems().front();
        const LatencyBudget expected = LatencyBudget::of(options);
        EXPECT_EQ(engine.budget().renderAheadFrames, expected.renderAheadFrames);
        EXPECT_DOUBLE_EQ(engine.noteLatencySeconds(), expected.placementSeconds);
        EXPECT_DOUBLE_EQ(engine.piano().lookaheadMicros(), expected.lookaheadSeconds * 1e6);
        EXPECT_EQ(engine.piano().toleratedLatenessMicros(), 0.0) << "a call later than its due time is late";
    }
}

} // namespace
} // namespace lw::audio
