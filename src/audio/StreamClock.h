#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace lw::audio {

// Maps steady-clock time onto the output stream's frame count, so that a note
// call can be placed at the frame that corresponds to the moment it was made.
//
// The audio callback reports when each block begins. Those times jitter with
// the scheduling of the callback thread, and a device's clock is never
// exactly its nominal rate: SDL's disk driver, which paces itself by
// sleeping, runs 1-5 % off real time and wanders by a per cent or two over
// seconds as its sleeps overshoot more or less. The music should follow a
// steady line through all that, not the wobble, so:
//   - first the clock acquires: a least-squares line through the block
//     starts of the last two seconds, which gives the stream's rate within a
//     fraction of a per cent; the first half second of a freshly opened
//     stream runs fast and is left out of the final line;
//   - then it holds that line, so that jitter and wander never reach the
//     music, as long as the stream stays within a band around it;
//   - and it follows the stream when it leaves the band: the line steps to
//     the band's edge, and each step nudges the line's rate towards the
//     stream's, so that lasting drift is learnt and the stream comes back in.
// The band is narrower on the side where the stream runs ahead of the line:
// that side eats into the notes' latency, the other only adds to it. Its
// width is what the notes' latency buys: the more latency, the more wander
// the line can ignore.
class StreamClock {
public:
    struct Tuning {
        double settleSeconds = 0.5;
        double acquireSeconds = 2.0; // after settling
        double aheadToleranceSeconds = 0.060;
        double behindToleranceSeconds = 0.080;
        // Share of each step that goes into the rate: about 1/this blocks
        // to learn a lasting change of rate.
        double rateLearning = 5e-4;
        // Further off than this, the stream was restarted or stalled for
        // good: acquire afresh.
        double reacquireErrorSeconds = 0.5;
    };

    // Main thread. The band that a note latency of `latencySeconds` allows
    // with blocks of `blockSeconds`: the stream may run ahead of the line by
    // the latency less one block and a margin for callback jitter, and fall
    // behind by the latency.
    static Tuning tuningFor(double latencySeconds, double blockSeconds) noexcept;

    // Main thread.
    explicit StreamClock(double nominalFramesPerSecond);
    StreamClock(double nominalFramesPerSecond, Tuning tuning);

    // Audio callback: a block of `frames` frames is being rendered now
    // (`nowNanos` read from the steady clock at the start of the callback).
    void blockStarted(std::int64_t nowNanos, int frames) noexcept;

    // Audio callback: where steady-clock time `nanos` falls on the line, in
    // frames from the first frame of the current block (fractional; negative
    // when before it). Meaningful once a block has started.
    double framesFromBlockStart(std::int64_t nanos) const noexcept;

    // Audio callback: the rate the line runs at.
    double framesPerSecond() const noexcept { return 1.0 / secondsPerFrame_; }
    // Audio callback: whether the line is past acquiring.
    bool holding() const noexcept { return holding_; }
    // Audio callback: how many blocks found the stream outside the band.
    std::uint64_t steps() const noexcept { return steps_; }

private:
    double secondsOf(std::int64_t nanos) const noexcept;
    void startAcquiring(double now) noexcept;
    void acquire(double now, int frames) noexcept;
    void hold(double now, int frames) noexcept;

    double nominalSecondsPerFrame_;
    Tuning tuning_;
    bool started_ = false;
    bool holding_ = false;
    std::int64_t originNanos_ = 0; // keeps the doubles small and exact
    double streamFrames_ = 0;      // frames before the current block

    // Acquiring: the block starts of the last acquireSeconds (as many as
    // fit), for the least-squares line frames = a + b * seconds.
    struct BlockStart {
        double seconds;
        double frames;
    };
    static constexpr std::size_t kMaxBlockStarts = 4096;
    std::array<BlockStart, kMaxBlockStarts> blockStarts_{};
    std::size_t firstBlockStart_ = 0; // oldest kept, as a ring index
    std::size_t blockStartCount_ = 0;
    double acquireStart_ = 0;

    // The line for the current block: when its first frame falls, and the
    // rate.
    double blockStart_ = 0;
    double secondsPerFrame_ = 0;
    int blockFrames_ = 0;
    std::uint64_t steps_ = 0;
};

} // namespace lw::audio
