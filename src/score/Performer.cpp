#include "score/Performer.h"

#include "score/NoteLock.h"
#include "score/Pacing.h"
#include "score/StopSignal.h"

namespace lw {

Performer::Performer(NoteLock& notes, StopSignal& stop, Clock& clock)
    : notes_(notes)
    , stop_(stop)
    , clock_(clock)
{
}

void Performer::sound(std::int64_t note, std::int64_t velocity)
{
    notes_.processNote(stop_, note, velocity);
}

void Performer::wait(std::int64_t delay)
{
    waitStep(clock_, stop_, delay);
}

void Performer::yieldPoint()
{
    stop_.yieldPoint();
}

void Performer::allNotesOff()
{
    notes_.allNotesOff(stop_);
}

} // namespace lw
