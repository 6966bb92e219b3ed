#include "score/NoteLock.h"

#include "score/Module1.h"
#include "score/NotePlayer.h"
#include "score/ProcessStopped.h"
#include "score/StopSignal.h"

#include <thread>

namespace lw {

NoteLock::NoteLock(PlayerLookup lookup)
    : lookup_(std::move(lookup))
{
}

void NoteLock::processNote(const StopSignal& stop, std::int64_t note, std::int64_t velocity)
{
    std::lock_guard lock(mutex_);
    if (stop.raised())
        throw ProcessStopped{};
    NotePlayer* player = lookup_();
    if (!player)
        throw ProcessStopped{};
    player->PlayNote(note, velocity);
}

void NoteLock::allNotesOff(StopSignal& stop)
{
    std::lock_guard lock(mutex_);
    sweepHeld(&stop);
}

void NoteLock::allNotesOffThen(const std::function<void()>& raiseStops)
{
    std::lock_guard lock(mutex_);
    sweepHeld(nullptr);
    raiseStops();
}

void NoteLock::sweepHeld(StopSignal* stop)
{
    using Module1::note_off;
    note_off = 0;
    while (!(note_off > 127)) {
        if (stop && stop->raised())
            throw ProcessStopped{};
        // A player that cannot be reached has nothing left sounding to release.
        if (NotePlayer* player = lookup_())
            player->PlayNote(note_off, 0);
        if (stop)
            stop->yieldPoint();
        else
            std::this_thread::yield();
        note_off += 1;
    }
}

} // namespace lw
