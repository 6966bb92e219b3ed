#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace lw::audio {

// The piano, rendered ahead, on its way from the thread that renders it to
// the audio callback: interleaved stereo frames in a ring, one producer and
// one consumer, no lock and no allocation after it is made. Both positions
// are frames of the output stream counted from its first, so a frame's place
// in the ring is its place in the stream.
class PianoRing {
public:
    // [main] Holds at least `capacityFrames` frames.
    explicit PianoRing(int capacityFrames);

    PianoRing(const PianoRing&) = delete;
    PianoRing& operator=(const PianoRing&) = delete;

    // [any] How many frames it holds.
    std::int64_t capacity() const noexcept { return capacity_; }

    // [any] The stream frame the next written frame will be.
    std::int64_t written() const noexcept { return written_.load(std::memory_order_acquire); }
    // [any] The stream frame the callback takes next. Ahead of
    // written() when the callback played silence for frames not yet there.
    std::int64_t taken() const noexcept { return taken_.load(std::memory_order_acquire); }

    // [producer] Appends `frames` frames, at most room() of them.
    void write(const float* interleaved, int frames) noexcept;
    // [producer] Moves past `frames` frames the callback has already
    // taken without them (at most taken() - written()).
    void skip(std::int64_t frames) noexcept;
    // [producer] Frames it may write without overwriting ones the
    // callback has yet to take.
    std::int64_t room() const noexcept;

    // [consumer] ([callback]) Adds the next `frames` frames into the
    // interleaved stereo `mix` and moves on by `frames` whether or not they
    // were all written. Returns how many were not (left as they were).
    int addTo(float* mix, int frames) noexcept;

private:
    std::int64_t capacity_;
    std::unique_ptr<float[]> samples_;
    // On separate cache lines so that the two sides do not contend.
    alignas(64) std::atomic<std::int64_t> written_{0};
    alignas(64) std::atomic<std::int64_t> taken_{0};
};

} // namespace lw::audio
