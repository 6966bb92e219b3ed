/*
 * Renders the piano offline. Note calls are turned into queue events in order. In each block the
 * scheduler places the queued notes at frames taken from an exact microsecond time line, and the
 * synth is rendered in slices between those frames. The bounded queue is refilled at the start of
 * every block, so any number of calls passes through it.
 */
#include "render/OfflinePiano.h"

#include <algorithm>
#include <cmath>

namespace lw::render {

namespace {

// A full queue only delays the remaining calls to later blocks.
constexpr std::size_t kQueueCapacity = 4096;

} // namespace

OfflinePiano::OfflinePiano(const std::vector<NoteCall>& calls, int sampleRate, int oversampling,
                           const std::vector<std::filesystem::path>& soundfonts, double gain)
    : calls_(calls)
    , sampleRate_(sampleRate)
    , synth_(static_cast<double>(sampleRate) * oversampling, gain, soundfonts)
    , queue_(kQueueCapacity)
    , scheduler_(queue_, audio::NoteTiming::SampleAccurate, 0.0,
                 {oversampling, audio::NoteScheduler::kFluidControlFrames})
    , slices_(synth_, oversampling)
{
    // At 2 the decimator's lead-in is rendered and discarded here, so the caller's first frame is
    // time 0.
    if (slices_.oversampling() == 2) {
        // The filter puts input frame 2j at output frame j + delay: the
        // first `delay` output frames come before time 0 and are dropped.
        const int delay = static_cast<int>(audio::HalfbandDecimator::delayFrames());
        // The buffer is interleaved stereo, so `delay` frames need 2 * delay floats.
        std::vector<float> before(static_cast<std::size_t>(2 * delay), 0.0f);
        renderBlock(before.data(), delay);
    }
}

void OfflinePiano::addTo(float* mix, int frames)
{
    renderBlock(mix, frames);
}

void OfflinePiano::queueAhead()
{
    while (nextCall_ < calls_.size()) {
        const NoteCall& call = calls_[nextCall_];
        audio::NoteEvent event;
        // Microseconds times 1000 gives nanoseconds, so 1500.4 µs becomes 1500400 ns.
        event.dueNanos = std::llround(call.dueMicros * 1000.0);
        event.note = static_cast<std::uint8_t>(std::clamp<std::int64_t>(call.note, 0, 127));
        event.velocity = static_cast<std::uint8_t>(std::clamp<std::int64_t>(call.velocity, 0, 127));
        if (!queue_.push(event))
            return; // full: the rest follows in later blocks
        ++nextCall_;
    }
}

void OfflinePiano::renderBlock(float* mix, int frames)
{
    queueAhead();
    const ExactTimeline timeline{static_cast<double>(sampleRate_), timelineFrame_};
    scheduler_.runBlock(
        timeline, frames, [&](int first, int count) { slices_.addTo(mix + 2 * first, count); },
        [&](const audio::NoteEvent& event) { synth_.play(event); });
    // The next block's time line starts where this one ended.
    timelineFrame_ += frames;
}

} // namespace lw::render
