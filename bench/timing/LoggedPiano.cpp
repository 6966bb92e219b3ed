/*
 * Wraps another NotePlayer: each note call goes into a mutex-guarded log with its due time, and
 * strikes are counted before the call is forwarded. PlayNote stamps the current steady-clock
 * microseconds.
 */
#include "LoggedPiano.h"

#include <chrono>

namespace lw::bench {

LoggedPiano::LoggedPiano(NotePlayer& piano)
    : piano_(piano)
{
    calls_.reserve(1 << 15);
}

void LoggedPiano::PlayNote(std::int64_t note, std::int64_t velocity)
{
    const double now =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now().time_since_epoch()).count();
    PlayNoteAt(note, velocity, now);
}

void LoggedPiano::PlayNoteAt(std::int64_t note, std::int64_t velocity, double dueMicros)
{
    {
        std::lock_guard lock(mutex_);
        calls_.push_back({note, velocity, dueMicros});
        if (velocity > 0)
            ++strikes_;
    }
    // The lock is released before forwarding, so the wrapped piano never runs while mutex_ is
    // held.
    piano_.PlayNoteAt(note, velocity, dueMicros);
}

std::vector<LoggedCall> LoggedPiano::calls() const
{
    std::lock_guard lock(mutex_);
    return calls_;
}

std::size_t LoggedPiano::strikes() const
{
    std::lock_guard lock(mutex_);
    return strikes_;
}

} // namespace lw::bench
