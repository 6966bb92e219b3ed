/*
 * Runs in the audio callback. For each block it first advances the block timeline and publishes
 * the stream's time, then copies the piano's frames from the ring into the mix. If the piano's
 * thread has fallen behind, it wakes that thread and spins briefly until the frames arrive.
 * framesBefore_ counts every frame handed to the mix, rendered or not, so it stays equal to the
 * ring's taken position.
 */
#include "audio/PianoFromRing.h"

#include "audio/PianoAhead.h"
#include "audio/PianoRing.h"
#include "audio/SteadyNanos.h"

#include <cmath>

namespace lw::audio {

PianoFromRing::PianoFromRing(PianoRing& ring, PianoAhead& ahead, StreamTime& time, int sampleRate,
                             const BlockTimeLine::Tuning& lineTuning, double waitSeconds)
    : ring_(ring)
    , ahead_(ahead)
    , clock_(sampleRate, lineTuning)
    , time_(time)
    , framesPerSecond_(sampleRate)
    , waitNanos_(static_cast<std::int64_t>(std::llround(waitSeconds * 1e9)))
{
}

void PianoFromRing::addTo(float* mix, int frames, std::int64_t nowNanos) noexcept
{
    // Time is published before any copying, so a note call made during this block is placed on
    // this block's timeline.
    clock_.blockStarted(nowNanos, frames);
    time_.publish(clock_, framesBefore_, nowNanos);
    if (clock_.holding()) {
        // The block start on the fitted line minus the real time elapsed since the line's origin;
        // a positive value means the device asked early.
        const double ahead = clock_.blockStartSeconds() - static_cast<double>(nowNanos - clock_.originNanos()) * 1e-9;
        // This thread is the only writer of these.
        if (ahead > furthestAhead_.load(std::memory_order_relaxed))
            furthestAhead_.store(ahead, std::memory_order_relaxed);
        lineSteps_.store(clock_.steps(), std::memory_order_relaxed);
    }
    // The number of frames written at or after this block's first frame, for example written 1000,
    // framesBefore_ 900 gives 100.
    std::int64_t rendered = ring_.written() - framesBefore_;
    // Once any frame has arrived this stays true, so the silent frames before the first render are
    // not counted as waits or short blocks.
    pianoReady_ = pianoReady_ || rendered > 0;
    if (pianoReady_ && rendered < frames) {
        // The piano's thread renders many times faster than real time: a
        // burst of callbacks waits for it rather than play a gap.
        ahead_.wake();
        std::int64_t waited = 0;
        // The wait is measured from the callback's start, so time already spent in this callback
        // counts against waitNanos_.
        while (rendered < frames && waited < waitNanos_) {
            waited = steadyNanos() - nowNanos;
            rendered = ring_.written() - framesBefore_;
        }
        blocksWaited_.fetch_add(1, std::memory_order_relaxed);
        const double seconds = static_cast<double>(waited) * 1e-9;
        if (seconds > longestWait_.load(std::memory_order_relaxed))
            longestWait_.store(seconds, std::memory_order_relaxed);
    }
    if (pianoReady_) {
        const double renderedSeconds = static_cast<double>(rendered) / framesPerSecond_;
        if (renderedSeconds < leastAhead_.load(std::memory_order_relaxed))
            leastAhead_.store(renderedSeconds, std::memory_order_relaxed);
    }
    // Silence is added for any missing frames, but taken still moves on by all of them.
    const int missing = ring_.addTo(mix, frames);
    if (missing > 0 && pianoReady_)
        blocksShort_.fetch_add(1, std::memory_order_relaxed);
    framesBefore_ += frames;
    // Time has moved on, and the ring has room again.
    ahead_.wake();
}

} // namespace lw::audio
