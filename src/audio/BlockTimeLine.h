#pragma once

#include <cstdint>

namespace lw::audio {

// A line through the times the stream's blocks began (not a clock: it maps
// steady-clock time onto the stream's frame count), so that a note
// call can be placed at the frame that corresponds to the moment it was due.
//
// The audio callback reports when each block begins. Those times jitter with
// the scheduling of the callback thread (a callback comes late, then the
// next ones early to catch up), and a device's clock is never exactly its
// nominal rate: SDL's disk driver, which paces itself by sleeping, runs
// several per cent off real time and wanders by a per cent or two over
// seconds. The music should follow a steady line through all that, not the
// wobble, so the line is a delay-locked loop (a second-order loop filter on
// the block starts, the way sound servers smooth their clocks):
//   - a freshly opened stream first settles: the line runs at the nominal
//     rate from the first block, kept up with the earliest callbacks (a
//     buffer filling in a burst), and its first callbacks (which come at an
//     uneven pace, SDL's disk driver's fast) teach it no rate;
//   - then it acquires: a least-squares line through the block starts since
//     settling (running sums, so each block costs the same), which tells a
//     stream's rate within a part in ten thousand from smooth callbacks
//     but only a part in a thousand or so from callbacks that come as a
//     sound server asks; a rate the callbacks cannot tell from the nominal
//     one is taken to be the nominal rate, and a device clearly off it
//     (SDL's disk driver, by per cents) keeps the rate found;
//   - then it holds: a narrow loop, where each block's error is clipped to
//     a millisecond, so that one late callback, or a burst of early ones,
//     moves the line by a fraction of a frame; slow drift is learnt over
//     tens of seconds.
// Each block costs a constant few operations. As a safety net, a stream that
// stays outside a band around the line for several blocks in a row (a
// stall, a jump, or a change of rate faster than the narrow loop follows)
// makes the line keep to the band's edge while it stays outside, and each
// step teaches the line some of the stream's rate. The band is narrower
// on the side where the stream runs ahead of the line: that side eats into
// the notes' latency, the other only adds to it. Its width is what the
// notes' latency buys.
class BlockTimeLine {
public:
    struct Tuning {
        double settleSeconds = 0.5;
        double acquireSeconds = 2.0; // after settling
        // An acquired rate within this share of the nominal one, and within
        // three standard errors of it, is taken to be the nominal rate.
        double nominalTrust = 0.005;
        double holdBandwidthHz = 0.05;
        // Each block's error counts at most this much into the loop.
        double holdClipSeconds = 0.001;
        double aheadToleranceSeconds = 0.060;
        double behindToleranceSeconds = 0.080;
        // Blocks in a row outside the band before the line steps.
        int blocksOutsideBeforeStep = 4;
        // Share of each step that goes into the rate: about 1/this blocks
        // to learn a lasting change of rate that the narrow loop is too slow for.
        double rateLearning = 5e-4;
        // Further off than this, the stream was restarted or stalled for
        // good: settle and acquire afresh.
        double reacquireErrorSeconds = 0.5;
    };

    // [main] The band that a note latency of `latencySeconds` allows
    // with blocks of `blockSeconds`: the stream may run ahead of the line by
    // the latency less one block and a margin for callback jitter, and fall
    // behind by the latency.
    static Tuning tuningFor(double latencySeconds, double blockSeconds) noexcept;

    // [main]
    explicit BlockTimeLine(double nominalFramesPerSecond);
    BlockTimeLine(double nominalFramesPerSecond, Tuning tuning);

    // [callback] A block of `frames` frames is being rendered now
    // (`nowNanos` read from the steady clock at the start of the callback).
    // Constant time.
    void blockStarted(std::int64_t nowNanos, int frames) noexcept;

    // [callback] Where steady-clock time `nanos` falls on the line, in
    // frames from the first frame of the current block (fractional; negative
    // when before it). Meaningful once a block has started.
    double framesFromBlockStart(std::int64_t nanos) const noexcept;

    // [callback] The line for the current block, to hand to other
    // threads: the current block begins `blockStartSeconds()` after
    // `originNanos()` on the steady clock, each frame `secondsPerFrame()` on.
    std::int64_t originNanos() const noexcept { return originNanos_; }
    double blockStartSeconds() const noexcept { return blockStart_; }
    double secondsPerFrame() const noexcept { return secondsPerFrame_; }

    // [callback] The rate the line runs at.
    double framesPerSecond() const noexcept { return 1.0 / secondsPerFrame_; }
    // [callback] Whether the line is past settling and acquiring.
    bool holding() const noexcept { return phase_ == Phase::Holding; }
    // [callback] How many times the stream stayed outside the band and
    // the line stepped.
    std::uint64_t steps() const noexcept { return steps_; }

private:
    enum class Phase { Settling, Acquiring, Holding };

    double secondsOf(std::int64_t nanos) const noexcept;
    void restart(double now) noexcept;
    void acquire(double now) noexcept;
    // Whether the acquired line's rate is within what its blocks can tell
    // from the nominal rate.
    bool nominalFits() const noexcept;
    void follow(double error) noexcept;
    void guardBand(double now) noexcept;

    double nominalSecondsPerFrame_;
    Tuning tuning_;
    bool started_ = false;
    Phase phase_ = Phase::Settling;
    std::int64_t originNanos_ = 0; // keeps the doubles small and exact
    double phaseStart_ = 0;        // when settling began
    double streamFrames_ = 0;      // frames before the current block

    // Acquiring: sums for the least-squares line frames = a + b * seconds,
    // both counted from the first block after settling.
    double baseSeconds_ = 0;
    double baseFrames_ = 0;
    double n_ = 0, st_ = 0, sf_ = 0, stt_ = 0, stf_ = 0, sff_ = 0;

    // The line for the current block: when its first frame falls, and the rate.
    double blockStart_ = 0;
    double secondsPerFrame_ = 0;
    int blockFrames_ = 0;

    // Blocks in a row found outside the band, on one side, and by how much
    // the last of them was.
    int outside_ = 0;
    double lastExcess_ = 0;
    std::uint64_t steps_ = 0;
};

} // namespace lw::audio
