#include "audio/Piano.h"

#include "audio/SteadyNanos.h"

#include <algorithm>

namespace lw::audio {

void Piano::PlayNote(std::int64_t note, std::int64_t velocity)
{
    if (queue_ == nullptr || note < 0 || note > 127)
        return;
    NoteEvent event;
    event.note = static_cast<std::uint8_t>(note);
    event.velocity = static_cast<std::uint8_t>(std::clamp<std::int64_t>(velocity, 0, 127));

    const std::lock_guard turn(producerLock_);
    // Stamped under the lock, so that the queue is in time order.
    event.madeAtNanos = steadyNanos();
    if (queue_->push(event))
        queued_.fetch_add(1, std::memory_order_relaxed);
    else
        dropped_.fetch_add(1, std::memory_order_relaxed);
}

} // namespace lw::audio
