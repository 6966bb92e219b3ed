/*
 * Paces one run's notes: each note call goes through the note lock stamped with the musical time,
 * and each wait ends a lookahead before the step is due, moving the time on by the delay, or to
 * the clock when too late.
 */
#include "score/Performer.h"

#include "score/Clock.h"
#include "score/NoteLock.h"
#include "score/Pacing.h"
#include "score/StopSignal.h"

#include <algorithm>

namespace lw {

Performer::Performer(NoteLock& notes, StopSignal& stop, Clock& clock)
    : notes_(notes)
    , stop_(stop)
    , clock_(clock)
    , tolerance_(notes.toleratedLatenessMicros())
    , lookahead_(notes.lookaheadMicros())
    , musicalTime_(clock.nowMicros())
{
}

void Performer::sound(std::int64_t note, std::int64_t velocity)
{
    notes_.processNote(stop_, note, velocity, musicalTime_);
}

void Performer::wait(std::int64_t delay)
{
    // Time never runs backwards in the music, whatever the delay.
    const double due = std::max(musicalTime_, musicalTime_ + static_cast<double>(delay));
    // With a 20000 us lookahead and a step due at 1000000, the wait ends at the first reading from
    // 980000 on.
    const double woke = waitUntil(clock_, stop_, due - lookahead_);
    // Lateness is measured from the step's due time, not from the earlier wake target.
    if (woke - due > tolerance_) {
        musicalTime_ = woke;
        ++missed_;
    } else {
        musicalTime_ = due;
    }
}

void Performer::yieldPoint()
{
    stop_.yieldPoint();
}

void Performer::allNotesOff()
{
    notes_.allNotesOff(stop_, musicalTime_);
}

void Performer::waitUntilHeard()
{
    waitUntil(clock_, stop_, musicalTime_);
}

} // namespace lw
