#include "audio/NoteQueue.h"

#include <algorithm>

namespace lw::audio {

NoteQueue::NoteQueue(std::size_t capacity)
    : capacity_(std::max<std::size_t>(capacity, 1))
    , slots_(std::make_unique<NoteEvent[]>(capacity_))
{
}

bool NoteQueue::push(const NoteEvent& event) noexcept
{
    const std::size_t pushed = pushed_.load(std::memory_order_relaxed);
    if (pushed - popped_.load(std::memory_order_acquire) >= capacity_)
        return false;
    slots_[pushed % capacity_] = event;
    // Release: the consumer that sees the new count sees the event too.
    pushed_.store(pushed + 1, std::memory_order_release);
    return true;
}

const NoteEvent* NoteQueue::front() const noexcept
{
    const std::size_t popped = popped_.load(std::memory_order_relaxed);
    if (popped == pushed_.load(std::memory_order_acquire))
        return nullptr;
    return &slots_[popped % capacity_];
}

void NoteQueue::pop() noexcept
{
    // Release: the producer reuses the slot only after the consumer is done with it.
    popped_.store(popped_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

} // namespace lw::audio
