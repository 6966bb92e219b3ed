#pragma once

#include "midi/MidiMessage.h"

#include <atomic>
#include <cstddef>
#include <memory>

namespace lw::midi {

// Messages from the note callers to the JACK process callback: a bounded
// single-producer, single-consumer ring, no lock and no allocation after it
// is made. Callers take turns as the producer under a lock of their own; the
// callback never waits.
class MidiQueue {
public:
    // Main thread.
    explicit MidiQueue(std::size_t capacity)
        : capacity_(capacity > 0 ? capacity : 1)
        , slots_(std::make_unique<MidiMessage[]>(capacity_))
    {
    }

    MidiQueue(const MidiQueue&) = delete;
    MidiQueue& operator=(const MidiQueue&) = delete;

    // The producer. False, storing nothing, when full.
    bool push(const MidiMessage& message) noexcept
    {
        const std::size_t pushed = pushed_.load(std::memory_order_relaxed);
        if (pushed - popped_.load(std::memory_order_acquire) >= capacity_)
            return false;
        slots_[pushed % capacity_] = message;
        pushed_.store(pushed + 1, std::memory_order_release);
        return true;
    }

    // The consumer. The oldest message, or nullptr; it stays until pop().
    const MidiMessage* front() const noexcept
    {
        const std::size_t popped = popped_.load(std::memory_order_relaxed);
        if (popped == pushed_.load(std::memory_order_acquire))
            return nullptr;
        return &slots_[popped % capacity_];
    }

    // The consumer, after front() gave a message.
    void pop() noexcept { popped_.store(popped_.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

    // Any thread: nothing waiting for the callback.
    bool empty() const noexcept
    {
        return popped_.load(std::memory_order_acquire) == pushed_.load(std::memory_order_acquire);
    }

private:
    std::size_t capacity_;
    std::unique_ptr<MidiMessage[]> slots_;
    alignas(64) std::atomic<std::size_t> popped_{0};
    alignas(64) std::atomic<std::size_t> pushed_{0};
};

} // namespace lw::midi
