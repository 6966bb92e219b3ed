#pragma once

#include "audio/NoteEvent.h"

#include <atomic>
#include <cstddef>
#include <memory>

namespace lw::audio {

// A bounded queue of note events from the note callers to the thread that
// renders them: single producer, single consumer, no locks and no allocation
// after it is made. Several calling threads must take turns as the producer
// (the piano serialises them with a lock of its own); the consumer never
// waits.
class NoteQueue {
public:
    // Main thread. Holds `capacity` events (at least one).
    explicit NoteQueue(std::size_t capacity);

    NoteQueue(const NoteQueue&) = delete;
    NoteQueue& operator=(const NoteQueue&) = delete;

    // The producer. False, storing nothing, when the queue is full.
    bool push(const NoteEvent& event) noexcept;

    // The consumer (the piano's thread). The oldest event, or nullptr when empty;
    // it stays queued until pop().
    const NoteEvent* front() const noexcept;
    // The consumer. Removes the oldest event; only after front() gave one.
    void pop() noexcept;

    // Any thread.
    std::size_t capacity() const noexcept { return capacity_; }

private:
    std::size_t capacity_;
    std::unique_ptr<NoteEvent[]> slots_;
    // Free-running counts; an event's slot is its count modulo the capacity.
    // On separate cache lines so that the two sides do not contend.
    alignas(64) std::atomic<std::size_t> popped_{0};
    alignas(64) std::atomic<std::size_t> pushed_{0};
};

} // namespace lw::audio
