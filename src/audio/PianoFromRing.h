#pragma once

#include "audio/BlockTimeLine.h"
#include "audio/StreamTime.h"

#include <atomic>
#include <cstdint>
#include <limits>

namespace lw::audio {

class PianoAhead;
class PianoRing;

// The audio callback's side of the piano: tells the stream's line and time
// when each block begins, and adds the piano, rendered ahead on its own
// thread (PianoAhead), into the mix from the ring. Copying is all it does
// with the piano: no synthesiser call, no lock, no allocation.
class PianoFromRing {
public:
    // [main] `ring`, `ahead` and `time` outlive this. The line
    // through the blocks' times keeps the stream within `lineTuning`'s band
    // (LatencyBudget::lineTuning).
    // A block of the piano not yet rendered is waited for up to
    // `waitSeconds` (LatencyBudget::pianoWaitSeconds).
    PianoFromRing(PianoRing& ring, PianoAhead& ahead, StreamTime& time, int sampleRate,
                  const BlockTimeLine::Tuning& lineTuning, double waitSeconds);

    // [callback] Adds the next `frames` frames of the piano into the
    // interleaved stereo `mix`. `nowNanos` is the steady clock at the start
    // of the callback. When the piano's thread has not yet rendered them
    // all (callbacks back to back, as a server refills its buffer), it is
    // woken and waited for, spinning on the ring's count, no longer than
    // the wait allows: no lock, no allocation, no system call but the clock.
    void addTo(float* mix, int frames, std::int64_t nowNanos) noexcept;

    // [any] Once the stream's line holds, the furthest a block began
    // ahead of it (a device that fills its buffer in bursts), in seconds.
    double furthestAheadOfLineSeconds() const noexcept { return furthestAhead_.load(std::memory_order_relaxed); }
    // [any] How often the line stepped to follow a stream that stayed
    // outside its band.
    std::uint64_t lineSteps() const noexcept { return lineSteps_.load(std::memory_order_relaxed); }
    // [any] Once the piano's first frames were ready, the least that
    // was rendered ahead when a block began, in seconds (infinite before).
    double leastRenderedAheadSeconds() const noexcept { return leastAhead_.load(std::memory_order_relaxed); }
    // [any] Blocks since then for which the piano was not all
    // rendered (its missing part played as silence).
    std::uint64_t blocksShort() const noexcept { return blocksShort_.load(std::memory_order_relaxed); }
    // [any] Blocks for which the callback waited for the piano's thread,
    // and the longest of those waits, in seconds.
    std::uint64_t blocksWaited() const noexcept { return blocksWaited_.load(std::memory_order_relaxed); }
    double longestWaitSeconds() const noexcept { return longestWait_.load(std::memory_order_relaxed); }

private:
    PianoRing& ring_;
    PianoAhead& ahead_;
    // When the stream's blocks begin: says when the music should wake.
    BlockTimeLine clock_;
    // The stream's own time, which the notes are due on.
    StreamTime& time_;
    double framesPerSecond_;
    std::int64_t waitNanos_;
    std::int64_t framesBefore_ = 0;
    bool pianoReady_ = false;
    std::atomic<double> furthestAhead_{0};
    std::atomic<double> leastAhead_{std::numeric_limits<double>::infinity()};
    static_assert(std::atomic<double>::is_always_lock_free, "the callback must not take a lock to publish it");
    std::atomic<std::uint64_t> lineSteps_{0};
    std::atomic<std::uint64_t> blocksShort_{0};
    std::atomic<std::uint64_t> blocksWaited_{0};
    std::atomic<double> longestWait_{0};
};

} // namespace lw::audio
