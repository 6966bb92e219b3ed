#pragma once

#include "audio/NoteQueue.h"
#include "score/Clock.h"
#include "score/NotePlayer.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace lw::audio {

// The program's note player: each call is queued, with the moment it was due,
// for the piano's thread, which renders it at that moment plus the engine's
// placement (a few blocks). The music makes its calls a lookahead before
// they are due, and a stop takes back those due after its moment. Without a
// queue (no device) calls are accepted and go nowhere.
class Piano final : public NotePlayer {
public:
    // [main] `queue` (may be null) outlives the piano. The music makes its
    // calls `lookaheadMicros` before their due time (see LatencyBudget).
    // Calls are due on `clock` (the engine's stream time), which gives the
    // time of a call without one; the steady clock when null.
    Piano(NoteQueue* queue, double lookaheadMicros, Clock* clock = nullptr) noexcept
        : queue_(queue)
        , lookahead_(lookaheadMicros)
        , clock_(clock)
    {
    }

    // [any] Notes outside 0..127 are ignored; velocities are clamped
    // to 0..127. Calls are queued in the order made, their due times never
    // running backwards (an earlier stamp counts as the latest one queued).
    void PlayNote(std::int64_t note, std::int64_t velocity) override;
    // [any] `dueMicros` on the piano's clock (the engine's clock()).
    void PlayNoteAt(std::int64_t note, std::int64_t velocity, double dueMicros) override;
    // [any]
    double lookaheadMicros() const override { return lookahead_; }
    // [any], under the note lock: calls due after `dueMicros` not yet
    // rendered are taken back, and every note sounding is released at
    // `dueMicros` (the stop's sweep follows).
    void withdrawAfter(double dueMicros) override;

    // [any]
    std::uint64_t queued() const noexcept { return queued_.load(std::memory_order_relaxed); }
    // [any] Calls lost because the queue to the callback was full.
    std::uint64_t dropped() const noexcept { return dropped_.load(std::memory_order_relaxed); }

private:
    void queue(std::int64_t note, std::int64_t velocity, const std::int64_t* dueNanos);
    // Under producerLock_: stamped never before the last event, so that the
    // queue stays in time order, and counted.
    void push(NoteEvent event);

    NoteQueue* queue_;
    double lookahead_;
    Clock* clock_;
    // Callers take turns as the queue's one producer. The audio callback
    // never takes this lock.
    std::mutex producerLock_;
    std::int64_t lastDueNanos_ = 0; // under producerLock_
    std::atomic<std::uint64_t> queued_{0};
    std::atomic<std::uint64_t> dropped_{0};
};

} // namespace lw::audio
