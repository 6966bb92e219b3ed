/*
 * Logs each note call under one mutex with the clock's reading and the calling thread, and hands
 * tests copies of the log and of the sweep ends. PlayNote routes through PlayNoteAt, so both kinds
 * of call land in the same log.
 */
#include "support/RecordingNotePlayer.h"

namespace lw::test {

// Prints the note, velocity and logged time; the thread and due time are left out.
std::ostream& operator<<(std::ostream& os, const NoteCall& c)
{
    return os << "{" << c.note << "@" << c.velocity << " t=" << c.timeMicros << "}";
}

RecordingNotePlayer::RecordingNotePlayer(std::function<double()> clock)
    : clock_(std::move(clock))
{
}

void RecordingNotePlayer::PlayNote(std::int64_t note, std::int64_t velocity)
{
    // An unstamped call is treated as due now; with no clock, both its due and logged times are 0.
    PlayNoteAt(note, velocity, clock_ ? clock_() : 0.0);
}

void RecordingNotePlayer::PlayNoteAt(std::int64_t note, std::int64_t velocity, double dueMicros)
{
    // The hook is copied under the lock and run after it is released, so a hook that calls
    // count(), calls() or setHook() does not block on this non-recursive mutex.
    std::function<void(std::size_t)> hook;
    std::size_t count = 0;
    {
        std::lock_guard lock(mutex_);
        calls_.push_back({note, velocity, clock_ ? clock_() : 0.0, std::this_thread::get_id(), dueMicros});
        hook = hook_;
        // Includes this call: the third call logged passes 3 to the hook.
        count = calls_.size();
    }
    if (hook)
        hook(count);
}

void RecordingNotePlayer::reserve(std::size_t calls)
{
    std::lock_guard lock(mutex_);
    calls_.reserve(calls);
}

void RecordingNotePlayer::sweepEnded(double dueMicros)
{
    std::lock_guard lock(mutex_);
    // callsBefore is the log's size at this moment; clear() empties both lists so these counts
    // stay consistent.
    sweepEnds_.push_back({dueMicros, calls_.size()});
}

std::vector<RecordingNotePlayer::SweepEnd> RecordingNotePlayer::sweepEnds() const
{
    std::lock_guard lock(mutex_);
    return sweepEnds_;
}

void RecordingNotePlayer::setHook(std::function<void(std::size_t)> hook)
{
    std::lock_guard lock(mutex_);
    hook_ = std::move(hook);
}

std::vector<NoteCall> RecordingNotePlayer::calls() const
{
    std::lock_guard lock(mutex_);
    return calls_;
}

std::size_t RecordingNotePlayer::count() const
{
    std::lock_guard lock(mutex_);
    return calls_.size();
}

void RecordingNotePlayer::clear()
{
    std::lock_guard lock(mutex_);
    calls_.clear();
    sweepEnds_.clear();
}

Notes notesOf(const std::vector<NoteCall>& calls)
{
    Notes out;
    out.reserve(calls.size());
    for (const auto& c : calls)
        out.emplace_back(c.note, c.velocity);
    return out;
}

} // namespace lw::test
