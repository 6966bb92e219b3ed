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
    return sampleRate * kMaxOversampling <= kSynthMaxRate ? kMaxOversampling : 1;
}

PianoRenderer::PianoRenderer(
    PianoSynth& synth, NoteQueue& queue, int sampleRate, int blockFrames, NoteTiming timing, double latencySeconds)
    : synth_(synth)
    , oversampling_(oversamplingFor(sampleRate))
    , clock_(sampleRate, StreamClock::tuningFor(latencySeconds, static_cast<double>(blockFrames) / sampleRate))
    , scheduler_(queue, timing, latencySeconds * sampleRate,
          {oversamplingFor(sampleRate), NoteScheduler::kFluidControlFrames})
    , decimator_(kMaxOversampling * kScratchFrames)
{
}

void PianoRenderer::addTo(float* mix, int frames, std::int64_t nowNanos) noexcept
{
    clock_.blockStarted(nowNanos, frames);
    const NoteScheduler::Block block = scheduler_.runBlock(
        clock_, frames, [&](int first, int count) { addSlice(mix, first, count); },
        [&](const NoteEvent& event) { synth_.play(event); });
    if (block.late > 0)
        late_.fetch_add(static_cast<std::uint64_t>(block.late), std::memory_order_relaxed);
}

void PianoRenderer::addSlice(float* mix, int firstFrame, int frames) noexcept
{
    float* out = mix + 2 * firstFrame;
    while (frames > 0) {
        const int part = std::min(frames, kScratchFrames);
        synth_.render(scratch_.data(), oversampling_ * part);
        // Float samples: the sum is not clamped here (the gain leaves headroom).
        if (oversampling_ == 1) {
            for (int i = 0; i < 2 * part; ++i)
                out[i] += scratch_[i];
        } else {
            decimator_.addTo(scratch_.data(), part, out);
        }
        out += 2 * part;
        frames -= part;
    }
}

} // namespace lw::audio
