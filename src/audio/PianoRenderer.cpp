/*
 * Renders the piano directly inside the audio callback, with no ring or separate thread. Each
 * block advances the stream clock, publishes the stream time, and records how far the device runs
 * ahead of the fitted line. It then lets the scheduler split the block at each note's frame,
 * adding synthesiser slices into the mix and applying each note event between slices.
 */
#include "audio/PianoRenderer.h"

#include "audio/PianoSynth.h"

#include <algorithm>

namespace lw::audio {

namespace {

// FluidSynth 2.3 renders at 96 kHz at most.
constexpr int kSynthMaxRate = 96000;

} // namespace

int PianoRenderer::oversamplingFor(int sampleRate) noexcept
{
    // The product is compared against FluidSynth's rate ceiling; a 192 kHz device always gets 1.
    constexpr int twice = SynthSlices::kMaxOversampling;
    return sampleRate * twice <= kSynthMaxRate ? twice : 1;
}

PianoRenderer::PianoRenderer(PianoSynth& synth, NoteQueue& queue, StreamTime& time, int sampleRate, int blockFrames,
                             NoteTiming timing, double latencySeconds)
    : synth_(synth)
    , clock_(sampleRate, StreamClock::tuningFor(latencySeconds, static_cast<double>(blockFrames) / sampleRate))
    , time_(time)
    , scheduler_(queue, timing, latencySeconds * sampleRate,
          {oversamplingFor(sampleRate), NoteScheduler::kFluidControlFrames})
    , slices_(synth, oversamplingFor(sampleRate))
{
}

void PianoRenderer::addTo(float* mix, int frames, std::int64_t nowNanos) noexcept
{
    clock_.blockStarted(nowNanos, frames);
    // Publishing comes before runBlock, so notes due in this block are placed against this block's
    // start frame.
    time_.publish(clock_, scheduler_.framesBefore(), nowNanos);
    if (clock_.holding()) {
        const double ahead = clock_.blockStartSeconds() - static_cast<double>(nowNanos - clock_.originNanos()) * 1e-9;
        if (ahead > furthestAhead_.load(std::memory_order_relaxed))
            furthestAhead_.store(ahead, std::memory_order_relaxed); // this thread is the only writer
        lineSteps_.store(clock_.steps(), std::memory_order_relaxed);
    }
    // Each slice begins at frame `first` of the block, which is sample 2 * first in the
    // interleaved stereo mix.
    const NoteScheduler::Block block = scheduler_.runBlock(
        time_, frames, [&](int first, int count) { slices_.addTo(mix + 2 * first, count); },
        [&](const NoteEvent& event) { synth_.play(event); });
    if (block.late > 0)
        late_.fetch_add(static_cast<std::uint64_t>(block.late), std::memory_order_relaxed);
}

} // namespace lw::audio
