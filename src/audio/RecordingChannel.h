#pragma once

#include "audio/DecodedAudio.h"
#include "audio/SpscQueue.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace lw::audio {

// The stream's one channel for recordings, on the audio callback's side: it
// plays a decoded recording from memory. The other threads steer it through
// a bounded lock-free queue of commands, and learn from one atomic counter
// which plays are over. Each play carries a serial number, larger than every
// one before it; a play supersedes the one before.
class RecordingChannel {
public:
    struct Command {
        enum class Kind : std::uint8_t { Play, Stop, Gain };
        Kind kind = Kind::Stop;
        std::uint64_t serial = 0;            // the play it is about
        const DecodedAudio* audio = nullptr; // Play: kept alive by the sender until taken
        float gain = 1.0f;                   // Play and Gain
        // Play: the stream frame its first sample goes on, so that it starts
        // with the notes called at the same moment; at once when negative
        // or already past.
        std::int64_t startFrame = -1;
    };

    // [producer]: one thread at a time (the recordings' deck
    // serialises them). False, sending nothing, when the queue is full.
    bool send(const Command& command) noexcept;
    // [any] Commands the callback has taken so far. A recording sent
    // with command n (counting from 1) is no longer read once this reaches
    // the count of the command that superseded it.
    std::uint64_t taken() const noexcept { return commands_.popped(); }
    // [any] The serial of the latest play that is over (played to its
    // last sample, stopped or superseded); every play up to it is over.
    std::uint64_t overThrough() const noexcept { return overThrough_.load(std::memory_order_acquire); }

    // [callback] Writes (overwrites) the next `frames` interleaved
    // stereo frames: the playing recording at its gain, or silence.
    void render(float* stream, int frames) noexcept;

private:
    static constexpr std::size_t kCapacity = 64;

    void take(const Command& command) noexcept;
    void over(std::uint64_t serial) noexcept;

    SpscQueue<Command> commands_{kCapacity};
    std::atomic<std::uint64_t> overThrough_{0};

    // The callback's own.
    const DecodedAudio* playing_ = nullptr;
    std::uint64_t serial_ = 0;
    std::size_t position_ = 0; // frames played
    float gain_ = 1.0f;
    std::int64_t startFrame_ = -1;  // of the playing recording
    std::int64_t framesBefore_ = 0; // stream frames rendered before this block
};

} // namespace lw::audio
