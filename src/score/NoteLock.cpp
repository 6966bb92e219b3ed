#include "score/NoteLock.h"

#include "score/Clock.h"
#include "score/Module1.h"
#include "score/NotePlayer.h"
#include "score/ProcessStopped.h"
#include "score/StopSignal.h"

#include <thread>

namespace lw {

NoteLock::NoteLock(PlayerLookup lookup, Clock& clock)
    : lookup_(std::move(lookup))
    , clock_(clock)
{
}

void NoteLock::processNote(const StopSignal& stop, std::int64_t note, std::int64_t velocity, double dueMicros)
{
    std::lock_guard lock(mutex_);
    if (stop.raised())
        throw ProcessStopped{};
    NotePlayer* player = lookup_();
    if (!player)
        throw ProcessStopped{};
    player->PlayNoteAt(note, velocity, dueMicros);
}

void NoteLock::allNotesOff(StopSignal& stop, double dueMicros)
{
    std::lock_guard lock(mutex_);
    sweepHeld(&stop, dueMicros);
}

void NoteLock::allNotesOffThen(const std::function<void()>& raiseStops)
{
    std::lock_guard lock(mutex_);
    // Read under the lock. Calls made ahead for after now are taken back, so
    // that the sweep's releases are the last calls due.
    const double now = clock_.nowMicros();
    if (NotePlayer* player = lookup_())
        player->withdrawAfter(now);
    sweepHeld(nullptr, now);
    raiseStops();
}

double NoteLock::toleratedLatenessMicros() const
{
    const NotePlayer* player = lookup_();
    return player ? player->toleratedLatenessMicros() : 0.0;
}

double NoteLock::lookaheadMicros() const
{
    const NotePlayer* player = lookup_();
    return player ? player->lookaheadMicros() : 0.0;
}

void NoteLock::sweepHeld(StopSignal* stop, double dueMicros)
{
    using Module1::note_off;
    // A process stopped before its sweep makes none and leaves the counter
    // as the stop handler's sweep left it (128).
    if (stop && stop->raised())
        throw ProcessStopped{};
    note_off = 0;
    while (!(note_off > 127)) {
        if (stop && stop->raised())
            throw ProcessStopped{};
        // A player that cannot be reached has nothing left sounding to release.
        if (NotePlayer* player = lookup_())
            player->PlayNoteAt(note_off, 0, dueMicros);
        if (stop)
            stop->yieldPoint();
        else
            std::this_thread::yield();
        note_off += 1;
    }
    if (NotePlayer* player = lookup_())
        player->sweepEnded(dueMicros);
}

} // namespace lw
