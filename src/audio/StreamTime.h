#pragma once

#include "score/Clock.h"

#include <atomic>
#include <cstdint>
#include <limits>

namespace lw::audio {

class BlockTimeLine;

// The output stream's own time, as the music's clock: the frames the device
// has taken, at the nominal rate, from the moment its first block began
// (before that, and with no device, the steady clock). The music waits on it
// and stamps its calls with it, so a due time is a frame of the stream and
// the piano places it exactly: the steps lie exactly their delays apart in
// what is heard, however the stream's pace strays from the system clock
// (SDL's disk driver runs per cents slow) and however the line through the
// callbacks wanders while it learns that pace. The line only says when the
// music should wake.
//
// The callback publishes each block's line under a sequence count; readers
// on other threads retry while it changes. No lock, no allocation.
class StreamTime final : public Clock {
public:
    // [main]
    explicit StreamTime(double framesPerSecond) noexcept;

    // [callback], after `line` has been told of the block that begins at
    // stream frame `firstFrame`, started at `nowNanos` on the steady clock.
    void publish(const BlockTimeLine& line, std::int64_t firstFrame, std::int64_t nowNanos) noexcept;

    // [any], once the first block has begun (NaN before): the stream
    // frame a due time on this clock falls on.
    double frameOf(double dueMicros) const noexcept;

    // [any] but [callback]. Where the line through the
    // callbacks says the stream is; never runs backwards.
    double nowMicros() noexcept override;
    // [music] Sleeps for what is left (the stream runs at about the steady
    // clock's pace). A wake-up a little late costs nothing: the music makes
    // its calls a lookahead before they are due.
    void passTime(double dueMicros, StopSignal& stop) override;

private:
    double framesPerSecond_;

    // Set by the first block, read by the callback and (after the sequence
    // count says so) by readers.
    std::atomic<std::int64_t> anchorNanos_{0};
    // The published line: frames = firstFrame + (t - origin - blockStart) / secondsPerFrame.
    std::atomic<std::uint64_t> sequence_{0}; // odd while being written; 0: nothing yet
    std::atomic<std::int64_t> originNanos_{0};
    std::atomic<double> blockStartSeconds_{0};
    std::atomic<double> secondsPerFrame_{0};
    std::atomic<std::int64_t> firstFrame_{0};

    // The callback's own copy of the anchor.
    std::int64_t callbackAnchorNanos_ = 0;

    std::atomic<double> lastMicros_{0}; // the latest reading given out
};

} // namespace lw::audio
