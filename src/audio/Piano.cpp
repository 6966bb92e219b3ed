#include "audio/Piano.h"

#include "audio/SteadyNanos.h"

#include <algorithm>
#include <cmath>

namespace lw::audio {

void Piano::PlayNote(std::int64_t note, std::int64_t velocity)
{
    queue(note, velocity, nullptr);
}

void Piano::PlayNoteAt(std::int64_t note, std::int64_t velocity, double dueMicros)
{
    const auto dueNanos = static_cast<std::int64_t>(std::llround(dueMicros * 1000.0));
    queue(note, velocity, &dueNanos);
}

void Piano::withdrawAfter(double dueMicros)
{
    if (queue_ == nullptr)
        return;
    const auto cut = static_cast<std::int64_t>(std::llround(dueMicros * 1000.0));
    const std::lock_guard turn(producerLock_);
    if (queue_->withdrawAfter(cut))
        lastDueNanos_ = std::min(lastDueNanos_, cut);
    else
        dropped_.fetch_add(1, std::memory_order_relaxed);
    // The stop's releases, all at its moment, now: the sweep that follows
    // makes its 128 calls with a yield after each, and a busy machine can
    // stretch those yields over tens of milliseconds, each release placed
    // where it arrives. Its own calls then find nothing left to release.
    NoteEvent everyNote;
    everyNote.note = NoteEvent::kEveryNote;
    everyNote.velocity = 0;
    everyNote.dueNanos = cut;
    push(everyNote);
}

void Piano::queue(std::int64_t note, std::int64_t velocity, const std::int64_t* dueNanos)
{
    if (queue_ == nullptr || note < 0 || note > 127)
        return;
    NoteEvent event;
    event.note = static_cast<std::uint8_t>(note);
    event.velocity = static_cast<std::uint8_t>(std::clamp<std::int64_t>(velocity, 0, 127));

    const std::lock_guard turn(producerLock_);
    // Stamped under the lock (now, when the call has no due time of its own),
    // and never before the last one, so that the queue stays in time order.
    const std::int64_t due = dueNanos ? *dueNanos
                             : clock_ ? static_cast<std::int64_t>(std::llround(clock_->nowMicros() * 1000.0))
                                      : steadyNanos();
    event.dueNanos = due;
    push(event);
}

void Piano::push(NoteEvent event)
{
    event.dueNanos = std::max(event.dueNanos, lastDueNanos_);
    lastDueNanos_ = event.dueNanos;
    if (queue_->push(event))
        queued_.fetch_add(1, std::memory_order_relaxed);
    else
        dropped_.fetch_add(1, std::memory_order_relaxed);
}

} // namespace lw::audio
