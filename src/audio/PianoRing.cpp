#include "audio/PianoRing.h"

#include <algorithm>

namespace lw::audio {

namespace {

constexpr int kChannels = 2;

} // namespace

PianoRing::PianoRing(int capacityFrames)
    : capacity_(std::max(capacityFrames, 1))
    , samples_(std::make_unique<float[]>(static_cast<std::size_t>(kChannels * capacity_)))
{
}

std::int64_t PianoRing::room() const noexcept
{
    const std::int64_t written = written_.load(std::memory_order_relaxed);
    // Acquire: the callback is done with the frames before what it took.
    const std::int64_t taken = taken_.load(std::memory_order_acquire);
    return capacity_ - std::max<std::int64_t>(0, written - taken);
}

void PianoRing::write(const float* interleaved, int frames) noexcept
{
    const std::int64_t written = written_.load(std::memory_order_relaxed);
    for (int i = 0; i < frames; ++i) {
        float* slot = &samples_[static_cast<std::size_t>(kChannels * ((written + i) % capacity_))];
        slot[0] = interleaved[kChannels * i];
        slot[1] = interleaved[kChannels * i + 1];
    }
    // Release: the callback that sees the new position sees the frames too.
    written_.store(written + frames, std::memory_order_release);
}

void PianoRing::skip(std::int64_t frames) noexcept
{
    written_.store(written_.load(std::memory_order_relaxed) + frames, std::memory_order_release);
}

int PianoRing::addTo(float* mix, int frames) noexcept
{
    const std::int64_t taken = taken_.load(std::memory_order_relaxed);
    const std::int64_t written = written_.load(std::memory_order_acquire);
    const int ready = static_cast<int>(std::clamp<std::int64_t>(written - taken, 0, frames));
    for (int i = 0; i < ready; ++i) {
        const float* slot = &samples_[static_cast<std::size_t>(kChannels * ((taken + i) % capacity_))];
        mix[kChannels * i] += slot[0];
        mix[kChannels * i + 1] += slot[1];
    }
    // Release: the producer may reuse these slots once it sees this.
    taken_.store(taken + frames, std::memory_order_release);
    return frames - ready;
}

} // namespace lw::audio
