#pragma once

#include "audio/SpscQueue.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace lw::audio {

// Timed events (each with its `dueNanos`) from the note callers to the
// thread that places them (the piano's, or the JACK callback), queued ahead
// of their due time and possible to take back until they are placed: a
// withdrawal takes back every event queued before it that is due after its
// moment (a stop's notes that were scheduled ahead but are not to sound).
//
// The producer queues events in time order (due times never running
// backwards); a withdrawal lets the next due times start again from its
// moment. The consumer moves what comes through the ring into a list of its
// own, where withdrawals apply: no lock and no allocation after it is made.
template <class Event>
class DueQueue {
public:
    // [main] Holds `capacity` events on their way and as many waiting to be placed.
    explicit DueQueue(std::size_t capacity)
        : capacity_(capacity > 0 ? capacity : 1)
        , ring_(capacity_ + kWithdrawalRoom)
        , waiting_(std::make_unique<Event[]>(capacity_))
    {
    }

    DueQueue(const DueQueue&) = delete;
    DueQueue& operator=(const DueQueue&) = delete;

    // [producer] False, storing nothing, when full.
    bool push(const Event& event) noexcept
    {
        if (entered_ - left_.load(std::memory_order_acquire) >= capacity_ || !ring_.push({event, false}))
            return false;
        ++entered_;
        return true;
    }
    // [producer] Takes back every event pushed before that is due after
    // `dueNanos` and not yet placed. False when the ring is full (nothing
    // is taken back then).
    bool withdrawAfter(std::int64_t dueNanos) noexcept
    {
        Entry entry{};
        entry.event.dueNanos = dueNanos;
        entry.withdrawal = true;
        return ring_.push(entry);
    }

    // [consumer] The earliest event still to be placed, or nullptr; it
    // stays until pop().
    const Event* front() noexcept
    {
        take();
        return count_ > 0 ? &waiting_[head_] : nullptr;
    }
    // [consumer], only after front() gave an event.
    void pop() noexcept
    {
        head_ = (head_ + 1) % capacity_;
        --count_;
        waiting_count_.store(count_, std::memory_order_release);
        left_.fetch_add(1, std::memory_order_release);
    }

    // [any] Nothing on its way and nothing waiting to be placed.
    bool empty() const noexcept
    {
        // The ring first: an event leaves it only after it counts as waiting.
        return ring_.empty() && waiting_count_.load(std::memory_order_acquire) == 0;
    }
    // [any]
    std::size_t capacity() const noexcept { return capacity_; }

private:
    struct Entry {
        Event event;
        bool withdrawal;
    };
    // Withdrawals the ring holds beside a full queue of events.
    static constexpr std::size_t kWithdrawalRoom = 16;

    // [consumer] Everything that has come through the ring, in order,
    // as far as the list has room.
    void take() noexcept
    {
        const std::size_t capacity = capacity_;
        while (const Entry* entry = ring_.front()) {
            if (entry->withdrawal) {
                // Queued in time order: what is due after the moment is the
                // list's tail.
                std::size_t withdrawn = 0;
                while (count_ > 0 && waiting_[(head_ + count_ - 1) % capacity].dueNanos > entry->event.dueNanos) {
                    --count_;
                    ++withdrawn;
                }
                waiting_count_.store(count_, std::memory_order_release);
                left_.fetch_add(withdrawn, std::memory_order_release);
            } else {
                // Never full: no more events are let in than it holds.
                waiting_[(head_ + count_) % capacity] = entry->event;
                ++count_;
                waiting_count_.store(count_, std::memory_order_release);
            }
            ring_.pop();
        }
    }

    std::size_t capacity_;
    SpscQueue<Entry> ring_;
    // Events let in (the producer's own) and events placed or withdrawn
    // (the consumer's): at most the capacity apart.
    std::uint64_t entered_ = 0;
    alignas(64) std::atomic<std::uint64_t> left_{0};
    // The consumer's own: events taken from the ring and not yet placed.
    std::unique_ptr<Event[]> waiting_;
    std::size_t head_ = 0;
    std::size_t count_ = 0;
    // The count, for other threads to see.
    std::atomic<std::size_t> waiting_count_{0};
};

} // namespace lw::audio
