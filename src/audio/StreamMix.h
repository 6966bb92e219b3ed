#pragma once

#include "audio/PianoFromRing.h"
#include "audio/RecordingChannel.h"

#include <atomic>
#include <cstdint>

namespace lw::audio {

// What the audio callback does for each block: the recording from memory,
// the piano added over it, and a fade to silence when the engine goes. It
// takes no lock, allocates nothing and touches no file.
class StreamMix {
public:
    // [main] Both outlive the mix.
    StreamMix(RecordingChannel& recording, PianoFromRing& piano) noexcept
        : recording_(recording)
        , piano_(piano)
    {
    }

    // [callback] Writes (overwrites) `frames` interleaved stereo frames;
    // `nowNanos` is the steady clock at the start of the callback.
    void render(float* stream, int frames, std::int64_t nowNanos) noexcept;

    // [any] Ask the callback to fade the mix out over its next
    // block, then write silence.
    void fadeOut() noexcept { closing_.store(true, std::memory_order_release); }
    // [any] The fade is done.
    bool faded() const noexcept { return faded_.load(std::memory_order_acquire); }
    // [any] Blocks rendered before the fade.
    std::uint64_t blocks() const noexcept { return blocks_.load(std::memory_order_relaxed); }
    // [any] Frames the device has taken, on the stream's frame count (the
    // fade's block counted, the silence after it not).
    std::int64_t framesTaken() const noexcept { return framesTaken_.load(std::memory_order_acquire); }

private:
    RecordingChannel& recording_;
    PianoFromRing& piano_;
    std::atomic<bool> closing_{false}; // the engine is going: fade out
    std::atomic<bool> faded_{false};   // the callback has faded out and writes silence
    std::atomic<std::uint64_t> blocks_{0};
    std::atomic<std::int64_t> framesTaken_{0};
};

} // namespace lw::audio
