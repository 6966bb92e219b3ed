#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace lw::audio {

// The one ring every bridge between two threads goes through (the notes to
// the piano's thread, the MIDI messages to the JACK callback, the commands
// to the recording's channel): bounded, one producer and one consumer, no
// lock and no allocation after it is made. Several producing threads take
// turns under a lock of their own; the consumer never waits.
template <class T>
class SpscQueue {
public:
    // [main] Holds `capacity` elements (at least one).
    explicit SpscQueue(std::size_t capacity)
        : capacity_(capacity > 0 ? capacity : 1)
        , slots_(std::make_unique<T[]>(capacity_))
    {
    }

    SpscQueue(const SpscQueue&) = delete;
    SpscQueue& operator=(const SpscQueue&) = delete;

    // [producer] False, storing nothing, when full.
    bool push(const T& element) noexcept
    {
        const std::uint64_t pushed = pushed_.load(std::memory_order_relaxed);
        if (pushed - popped_.load(std::memory_order_acquire) >= capacity_)
            return false;
        slots_[pushed % capacity_] = element;
        // Release: the consumer that sees the new count sees the element too.
        pushed_.store(pushed + 1, std::memory_order_release);
        return true;
    }

    // [consumer] The oldest element, or nullptr when empty; it stays
    // queued until pop().
    const T* front() const noexcept
    {
        const std::uint64_t popped = popped_.load(std::memory_order_relaxed);
        if (popped == pushed_.load(std::memory_order_acquire))
            return nullptr;
        return &slots_[popped % capacity_];
    }

    // [consumer], only after front() gave an element.
    void pop() noexcept
    {
        // Release: the producer reuses the slot only after the consumer is done with it.
        popped_.store(popped_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }

    // [any] Elements popped so far (the producer may free what they pointed to).
    std::uint64_t popped() const noexcept { return popped_.load(std::memory_order_acquire); }
    // [any] Nothing waiting for the consumer.
    bool empty() const noexcept { return popped() == pushed_.load(std::memory_order_acquire); }
    // [any]
    std::size_t capacity() const noexcept { return capacity_; }

private:
    std::size_t capacity_;
    std::unique_ptr<T[]> slots_;
    // Free-running counts; an element's slot is its count modulo the
    // capacity. On separate cache lines so that the two sides do not contend.
    alignas(64) std::atomic<std::uint64_t> popped_{0};
    alignas(64) std::atomic<std::uint64_t> pushed_{0};
};

} // namespace lw::audio
