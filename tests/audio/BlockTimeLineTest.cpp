#include "audio/BlockTimeLine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <ostream>
#include <vector>

namespace lw::audio {
namespace {

constexpr double kNominalRate = 48000.0;
constexpr int kBlock = 256;
constexpr std::int64_t kStartNanos = 1'000'000'000'000; // an arbitrary steady-clock reading

// A simulated output stream: block k starts at frame k * kBlock, which the
// device reaches at a true time set by its real rate (plus any time it lost
// to stalls); its callback runs at that time plus scheduling jitter.
class SimulatedStream {
public:
    explicit SimulatedStream(double rate, int block = kBlock)
        : rate_(rate)
        , block_frames_(block)
    {
    }

    void setRate(double rate)
    {
        // From the current block on; the frames so far keep their times.
        origin_ = trueStart(block_);
        originBlock_ = block_;
        rate_ = rate;
    }
    void stall(double seconds) { origin_ += seconds; }

    // The true time (seconds from the start) at which block k starts.
    double trueStart(std::int64_t k) const
    {
        return origin_ + static_cast<double>((k - originBlock_) * block_frames_) / rate_;
    }
    static std::int64_t nanos(double seconds) { return kStartNanos + std::llround(seconds * 1e9); }

    // Runs the next block's callback with `jitterSeconds` on its true time.
    void nextBlock(BlockTimeLine& clock, double jitterSeconds)
    {
        now_ = trueStart(block_) + jitterSeconds;
        clock.blockStarted(nanos(now_), block_frames_);
        ++block_;
    }
    // The current block's true start: where the clock's line should put frame 0.
    double currentTrueStart() const { return trueStart(block_ - 1); }
    double now() const { return now_; }
    std::int64_t currentFirstFrame() const { return (block_ - 1) * block_frames_; }
    double seconds() const { return trueStart(block_); }

private:
    double rate_;
    int block_frames_;
    double origin_ = 0;
    std::int64_t originBlock_ = 0;
    std::int64_t block_ = 0;
    double now_ = 0;
};

// Deterministic jitter, uniform in [-amplitude, amplitude].
class Jitter {
public:
    explicit Jitter(double amplitude)
        : amplitude_(amplitude)
    {
    }
    double next()
    {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return amplitude_ * (static_cast<double>(state_ >> 11) / 9007199254740992.0 * 2.0 - 1.0);
    }

private:
    double amplitude_;
    std::uint64_t state_ = 42;
};

void runFor(SimulatedStream& stream, BlockTimeLine& clock, Jitter& jitter, double seconds)
{
    const double end = stream.seconds() + seconds;
    while (stream.seconds() < end)
        stream.nextBlock(clock, jitter.next());
}

// How far the line puts the current block's true start from its first frame.
double lineErrorFrames(const BlockTimeLine& clock, const SimulatedStream& stream)
{
    return clock.framesFromBlockStart(SimulatedStream::nanos(stream.currentTrueStart()));
}

class BlockTimeLineRate : public testing::TestWithParam<double> {};

TEST_P(BlockTimeLineRate, AcquiresTheStreamsOwnRateAndLine)
{
    const double rate = kNominalRate * GetParam();
    SimulatedStream stream(rate);
    BlockTimeLine clock(kNominalRate);
    Jitter jitter(0.0005);
    runFor(stream, clock, jitter, 3.0);

    ASSERT_TRUE(clock.holding());
    EXPECT_NEAR(clock.framesPerSecond(), rate, rate * 5e-4);
    // On the true line, not on the jittered callback: the jitter alone is
    // up to 24 frames.
    EXPECT_NEAR(lineErrorFrames(clock, stream), 0.0, 3.0);
}

// The disk driver's range, the nominal rate, and a little slow.
INSTANTIATE_TEST_SUITE_P(RealOverNominal, BlockTimeLineRate, testing::Values(0.96, 0.99, 1.0, 1.03, 1.05));

TEST(BlockTimeLine, KeepsCallbackJitterOutOfTheLine)
{
    SimulatedStream stream(kNominalRate * 1.02);
    BlockTimeLine clock(kNominalRate);
    Jitter jitter(0.001); // 48 frames either way
    runFor(stream, clock, jitter, 3.0);
    double worstCallback = 0;
    double worstLine = 0;
    for (int i = 0; i < 2 * 187; ++i) { // two seconds
        stream.nextBlock(clock, jitter.next());
        worstCallback = std::max(worstCallback, std::abs(stream.now() - stream.currentTrueStart()) * kNominalRate);
        worstLine = std::max(worstLine, std::abs(lineErrorFrames(clock, stream)));
    }
    EXPECT_GT(worstCallback, 40.0);
    EXPECT_LT(worstLine, worstCallback / 5);
    EXPECT_EQ(clock.steps(), 0u);
}

// Where the line puts a moment, counted in frames from the stream's start.
double streamFrameOf(const BlockTimeLine& clock, const SimulatedStream& stream, double seconds)
{
    return static_cast<double>(stream.currentFirstFrame()) +
           clock.framesFromBlockStart(SimulatedStream::nanos(seconds));
}

TEST(BlockTimeLine, AbsorbsALastingStallWithinTheBandGently)
{
    SimulatedStream stream(kNominalRate * 1.04);
    BlockTimeLine clock(kNominalRate);
    Jitter jitter(0.0003);
    runFor(stream, clock, jitter, 5.0);
    const double mark = stream.seconds() + 3.0;
    double before = streamFrameOf(clock, stream, mark);
    const double start = before;

    stream.stall(0.020); // the device's thread woke 20 ms late and never made it up
    double mostPerBlock = 0;
    for (int i = 0; i < 2 * 187; ++i) { // two seconds
        stream.nextBlock(clock, jitter.next());
        const double now = streamFrameOf(clock, stream, mark);
        mostPerBlock = std::max(mostPerBlock, std::abs(now - before));
        before = now;
    }
    // The music does not jump: each block moves the line by a small fraction
    // of a frame, and in two seconds it has taken up a tenth of the stall.
    EXPECT_LT(mostPerBlock, 0.5);
    EXPECT_LT(std::abs(before - start), 0.002 * kNominalRate);
    EXPECT_EQ(clock.steps(), 0u);
}

TEST(BlockTimeLine, FollowsAStreamThatDriftsOutOfTheBand)
{
    const BlockTimeLine::Tuning tuning = BlockTimeLine::tuningFor(0.080, kBlock / kNominalRate);
    SimulatedStream stream(kNominalRate);
    BlockTimeLine clock(kNominalRate, tuning);
    Jitter jitter(0.0003);
    runFor(stream, clock, jitter, 3.0);

    stream.setRate(kNominalRate * 1.02); // from now on the stream runs ahead of the line
    double mostAhead = 0;
    for (int i = 0; i < 20 * 187; ++i) { // twenty seconds
        stream.nextBlock(clock, jitter.next());
        // Where the callback's own time falls from its block's first frame
        // on the line, in seconds: below zero the stream is ahead of the line.
        const double ahead = clock.framesFromBlockStart(SimulatedStream::nanos(stream.now())) / clock.framesPerSecond();
        mostAhead = std::min(mostAhead, ahead);
    }
    EXPECT_GT(clock.steps(), 0u);
    // The line steps once the stream has stayed outside for a few blocks:
    // by then it has drifted a little further (well within the jitter
    // margin the band leaves).
    EXPECT_GE(mostAhead, -tuning.aheadToleranceSeconds - 0.002);
    // Every step taught the line some of the new rate.
    EXPECT_GT(clock.framesPerSecond(), kNominalRate * 1.01);
}

// SDL's disk driver runs fast for its first half second or so. Notes placed
// while the line is still acquiring must not follow that pace: it would
// stretch the first bars.
TEST(BlockTimeLine, LeavesAFastFirstHalfSecondOutOfTheLineFromTheStart)
{
    SimulatedStream stream(kNominalRate * 1.06);
    BlockTimeLine clock(kNominalRate);
    Jitter jitter(0.0003);
    runFor(stream, clock, jitter, 0.5);
    stream.setRate(kNominalRate);
    double worst = 0;
    while (stream.seconds() < 3.0) {
        stream.nextBlock(clock, jitter.next());
        if (stream.seconds() > 0.75)
            worst = std::max(worst, std::abs(clock.framesPerSecond() / kNominalRate - 1.0));
    }
    EXPECT_LT(worst, 0.005);
}

// A note may come as late as the band's ahead side allows only while the
// stream runs on the line: were the stream left to drift to the band's
// edge, a note would have just a few milliseconds. So the line keeps
// learning, and over minutes of a sound server's clock (0.09 % fast) with
// rough callbacks the stream stays on it.
TEST(BlockTimeLine, KeepsTheStreamOnTheLineOverMinutes)
{
    SimulatedStream stream(kNominalRate * 1.0009);
    BlockTimeLine clock(kNominalRate, BlockTimeLine::tuningFor(0.080, kBlock / kNominalRate));
    Jitter jitter(0.002);
    runFor(stream, clock, jitter, 10.0);
    double worst = 0;
    while (stream.seconds() < 180.0) {
        stream.nextBlock(clock, jitter.next());
        worst = std::max(worst, std::abs(lineErrorFrames(clock, stream)) / kNominalRate);
    }
    EXPECT_LT(worst, 0.0005);
    EXPECT_EQ(clock.steps(), 0u);
}

// A sound server asks for data in chunks of its own size, not the block's:
// each callback waits for the next request after its block's time, up to a
// chunk (37 ms) late, in a pattern that beats against the blocks. A line
// fitted over the first seconds of that takes a rate a few parts in a
// thousand off, which a stream at its nominal rate (the server's clock is
// the system's) would carry into the music as a tempo drift of milliseconds
// a minute. The line stays put instead.
TEST(BlockTimeLine, HoldsAServersNominalRateThroughChunkedRequests)
{
    constexpr double kChunk = 0.037;
    constexpr int kServerBlock = 1024;
    SimulatedStream stream(kNominalRate, kServerBlock);
    BlockTimeLine clock(kNominalRate, BlockTimeLine::tuningFor(0.080, kServerBlock / kNominalRate));
    const auto request = [&] {
        const double due = stream.seconds();
        return kChunk * std::ceil(due / kChunk) - due;
    };
    while (stream.seconds() < 3.0)
        stream.nextBlock(clock, request());
    ASSERT_TRUE(clock.holding());
    double lowest = INFINITY, highest = -INFINITY;
    while (stream.seconds() < 63.0) {
        stream.nextBlock(clock, request());
        const double error = lineErrorFrames(clock, stream);
        lowest = std::min(lowest, error);
        highest = std::max(highest, error);
    }
    // Where it sits within the requests' delay is one offset; it wanders by
    // under a millisecond around it.
    EXPECT_LT(highest - lowest, kNominalRate * 0.001);
}

TEST(BlockTimeLine, AcquiresAfreshAfterTheStreamRestarts)
{
    SimulatedStream stream(kNominalRate);
    BlockTimeLine clock(kNominalRate);
    Jitter jitter(0.0003);
    runFor(stream, clock, jitter, 3.0);
    ASSERT_TRUE(clock.holding());

    stream.stall(1.0);
    stream.setRate(kNominalRate * 0.97);
    stream.nextBlock(clock, 0.0);
    EXPECT_FALSE(clock.holding());
    runFor(stream, clock, jitter, 3.0);
    EXPECT_TRUE(clock.holding());
    EXPECT_NEAR(clock.framesPerSecond(), kNominalRate * 0.97, 30.0);
    EXPECT_NEAR(lineErrorFrames(clock, stream), 0.0, 3.0);
}

// A sequence of callback times: what happens to the callbacks around the
// moment `at` (seconds from the stream's start), on a stream running at
// `rateFactor` times the nominal rate.
struct CallbackSequence {
    const char* name;
    double rateFactor;
    // Seconds added to the callback of block k, where k counts from the
    // first block at or after `at`.
    double (*shift)(int k);
};

void PrintTo(const CallbackSequence& c, std::ostream* os)
{
    *os << c.name;
}

constexpr double kPerturbedAt = 8.0;

// Where the line puts each of a few moments ahead of the last callback,
// against where the stream truly is at that moment, in frames: sampled right
// after the perturbation, half a second later and two seconds later.
std::vector<double> placementErrors(const CallbackSequence& c)
{
    const double rate = kNominalRate * c.rateFactor;
    SimulatedStream stream(rate);
    BlockTimeLine clock(kNominalRate, BlockTimeLine::tuningFor(0.080, kBlock / kNominalRate));
    Jitter jitter(0.0003);
    std::vector<double> errors;
    int k = -1;
    const double checks[] = {kPerturbedAt + 0.05, kPerturbedAt + 0.5, kPerturbedAt + 2.0};
    std::size_t check = 0;
    while (check < std::size(checks)) {
        const double due = stream.seconds();
        if (k < 0 && due >= kPerturbedAt)
            k = 0;
        stream.nextBlock(clock, jitter.next() + (k >= 0 ? c.shift(k++) : 0.0));
        if (stream.seconds() >= checks[check]) {
            // A note due 50 ms from now, as the piano would place it.
            const double moment = stream.currentTrueStart() + 0.050;
            const double placed = streamFrameOf(clock, stream, moment);
            errors.push_back(placed - moment * rate);
            ++check;
        }
    }
    return errors;
}

class CallbackSequences : public testing::TestWithParam<CallbackSequence> {};

// Late and early callbacks, and a stream running off its nominal rate, move
// the place of a moment by no more than a frame from where a steady stream
// puts it.
TEST_P(CallbackSequences, MoveAMomentsPlaceByAtMostAFrame)
{
    const CallbackSequence steady{"Steady", 1.0, [](int) { return 0.0; }};
    const std::vector<double> reference = placementErrors(steady);
    const std::vector<double> errors = placementErrors(GetParam());
    ASSERT_EQ(errors.size(), reference.size());
    for (std::size_t i = 0; i < errors.size(); ++i)
        EXPECT_NEAR(errors[i], reference[i], 1.0) << "check " << i;
    // The steady stream itself is placed where it truly is.
    for (double error : reference)
        EXPECT_NEAR(error, 0.0, 1.0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CallbackSequences,
    testing::Values(CallbackSequence{"Steady", 1.0, [](int) { return 0.0; }},
                    CallbackSequence{"OneCallback30msLate", 1.0, [](int k) { return k == 0 ? 0.030 : 0.0; }},
                    // A late callback, then the stream catching up: the next blocks
                    // come back to back, each earlier than its time.
                    CallbackSequence{"LateThenABurstOfEarlyOnes", 1.0,
                                     [](int k) {
                                         return k == 0 ? 0.012
                                                       : (k <= 5 ? 0.012 - k * (kBlock / kNominalRate - 0.0001) : 0.0);
                                     }},
                    CallbackSequence{"ABurstOfEarlyOnes", 1.0, [](int k) { return k < 6 ? -0.004 : 0.0; }},
                    CallbackSequence{"Rate4PercentFast", 1.04, [](int) { return 0.0; }},
                    CallbackSequence{"Rate4PercentSlow", 0.96, [](int) { return 0.0; }},
                    CallbackSequence{"Rate4PercentFastAndOneCallback30msLate", 1.04,
                                     [](int k) { return k == 0 ? 0.030 : 0.0; }}),
    [](const testing::TestParamInfo<CallbackSequence>& info) { return info.param.name; });

} // namespace
} // namespace lw::audio
