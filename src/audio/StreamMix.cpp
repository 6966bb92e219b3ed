#include "audio/StreamMix.h"

#include "audio/DenormalsOff.h"

#include <algorithm>

namespace lw::audio {

namespace {

constexpr int kChannels = 2;

} // namespace

void StreamMix::render(float* stream, int frames, std::int64_t nowNanos) noexcept
{
    const DenormalsOff denormalsOff;
    if (faded_.load(std::memory_order_relaxed)) {
        std::fill_n(stream, kChannels * frames, 0.0f);
        return;
    }
    recording_.render(stream, frames);
    piano_.addTo(stream, frames, nowNanos);
    blocks_.fetch_add(1, std::memory_order_relaxed);
    framesTaken_.fetch_add(frames, std::memory_order_release);
    if (closing_.load(std::memory_order_acquire)) {
        // Quitting: the whole mix (recording and piano) ramped down over
        // this block, so that closing makes no click.
        for (int i = 0; i < frames; ++i) {
            const float gain = 1.0f - static_cast<float>(i + 1) / static_cast<float>(frames);
            stream[kChannels * i] *= gain;
            stream[kChannels * i + 1] *= gain;
        }
        faded_.store(true, std::memory_order_release);
    }
}

} // namespace lw::audio
