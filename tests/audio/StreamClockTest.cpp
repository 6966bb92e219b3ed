#include "audio/StreamClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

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
    explicit SimulatedStream(double rate)
        : rate_(rate)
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
        return origin_ + static_cast<double>((k - originBlock_) * kBlock) / rate_;
    }
    static std::int64_t nanos(double seconds) { return kStartNanos + std::llround(seconds * 1e9); }

    // Runs the next block's callback with `jitterSeconds` on its true time.
    void nextBlock(StreamClock& clock, double jitterSeconds)
    {
        now_ = trueStart(block_) + jitterSeconds;
        clock.blockStarted(nanos(now_), kBlock);
        ++block_;
    }
    // The current block's true start: where the clock's line should put frame 0.
    double currentTrueStart() const { return trueStart(block_ - 1); }
    double now() const { return now_; }
    std::int64_t currentFirstFrame() const { return (block_ - 1) * kBlock; }
    double seconds() const { return trueStart(block_); }

private:
    double rate_;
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

void runFor(SimulatedStream& stream, StreamClock& clock, Jitter& jitter, double seconds)
{
    const double end = stream.seconds() + seconds;
    while (stream.seconds() < end)
        stream.nextBlock(clock, jitter.next());
}

// How far the line puts the current block's true start from its first frame.
double lineErrorFrames(const StreamClock& clock, const SimulatedStream& stream)
{
    return clock.framesFromBlockStart(SimulatedStream::nanos(stream.currentTrueStart()));
}

class StreamClockRate : public testing::TestWithParam<double> {};

TEST_P(StreamClockRate, AcquiresTheStreamsOwnRateAndLine)
{
    const double rate = kNominalRate * GetParam();
    SimulatedStream stream(rate);
    StreamClock clock(kNominalRate);
    Jitter jitter(0.0005);
    runFor(stream, clock, jitter, 3.0);

    ASSERT_TRUE(clock.holding());
    EXPECT_NEAR(clock.framesPerSecond(), rate, rate * 5e-4);
    // On the true line, not on the jittered callback: the jitter alone is
    // up to 24 frames.
    EXPECT_NEAR(lineErrorFrames(clock, stream), 0.0, 3.0);
}

// The disk driver's range, the nominal rate, and a little slow.
INSTANTIATE_TEST_SUITE_P(RealOverNominal, StreamClockRate, testing::Values(0.96, 0.99, 1.0, 1.03, 1.05));

TEST(StreamClock, KeepsCallbackJitterOutOfTheLine)
{
    SimulatedStream stream(kNominalRate * 1.02);
    StreamClock clock(kNominalRate);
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
double streamFrameOf(const StreamClock& clock, const SimulatedStream& stream, double seconds)
{
    return static_cast<double>(stream.currentFirstFrame()) +
        clock.framesFromBlockStart(SimulatedStream::nanos(seconds));
}

TEST(StreamClock, HoldsItsLineThroughAStallWithinTheBand)
{
    SimulatedStream stream(kNominalRate * 1.04);
    StreamClock clock(kNominalRate);
    Jitter jitter(0.0003);
    runFor(stream, clock, jitter, 3.0);
    const double rate = clock.framesPerSecond();
    const double mark = stream.seconds() + 1.0;
    const double before = streamFrameOf(clock, stream, mark);

    stream.stall(0.020); // the device's thread woke 20 ms late and never made it up
    runFor(stream, clock, jitter, 0.5);

    EXPECT_NEAR(streamFrameOf(clock, stream, mark), before, 0.01);
    EXPECT_EQ(clock.framesPerSecond(), rate);
    EXPECT_EQ(clock.steps(), 0u);
}

TEST(StreamClock, FollowsAStreamThatDriftsOutOfTheBand)
{
    const StreamClock::Tuning tuning = StreamClock::tuningFor(0.080, kBlock / kNominalRate);
    SimulatedStream stream(kNominalRate);
    StreamClock clock(kNominalRate, tuning);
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
    EXPECT_GE(mostAhead, -tuning.aheadToleranceSeconds - 1e-6);
    // Every step taught the line some of the new rate.
    EXPECT_GT(clock.framesPerSecond(), kNominalRate * 1.01);
}

TEST(StreamClock, AcquiresAfreshAfterTheStreamRestarts)
{
    SimulatedStream stream(kNominalRate);
    StreamClock clock(kNominalRate);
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

} // namespace
} // namespace lw::audio
