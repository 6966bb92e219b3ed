#pragma once

#include "audio/NoteQueue.h"
#include "score/NotePlayer.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace lw::audio {

// The program's note player: each call is stamped with the moment it was
// made and queued for the audio callback, which sounds it at that moment
// plus the engine's constant latency. Without a queue (no device) calls are
// accepted and go nowhere.
class Piano final : public NotePlayer {
public:
    // Main thread. `queue` (may be null) outlives the piano.
    explicit Piano(NoteQueue* queue) noexcept
        : queue_(queue)
    {
    }

    // Any thread. Notes outside 0..127 are ignored; velocities are clamped
    // to 0..127. Calls are queued in the order made, with their stamps in
    // that order too.
    void PlayNote(std::int64_t note, std::int64_t velocity) override;

    // Any thread.
    std::uint64_t queued() const noexcept { return queued_.load(std::memory_order_relaxed); }
    // Any thread: calls lost because the queue to the callback was full.
    std::uint64_t dropped() const noexcept { return dropped_.load(std::memory_order_relaxed); }

private:
    NoteQueue* queue_;
    // Callers take turns as the queue's one producer. The audio callback
    // never takes this lock.
    std::mutex producerLock_;
    std::atomic<std::uint64_t> queued_{0};
    std::atomic<std::uint64_t> dropped_{0};
};

} // namespace lw::audio
