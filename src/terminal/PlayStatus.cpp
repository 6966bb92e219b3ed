#include "terminal/PlayStatus.h"

#include "score/Section.h"

namespace lw::terminal {

namespace {

constexpr std::int64_t kStepsPerRepeat = static_cast<std::int64_t>(kSectionBars.size()) * kStepsPerBar;

bool isUpperBassNote(std::int64_t note)
{
    for (ChordGroup group : {ChordGroup::D, ChordGroup::F, ChordGroup::BFlat, ChordGroup::A})
        if (barPattern(group).bassUpper == note)
            return true;
    return false;
}

} // namespace

void PlayStatus::PlayNote(std::int64_t note, std::int64_t velocity)
{
    player_.PlayNote(note, velocity);
}

void PlayStatus::PlayNoteAt(std::int64_t note, std::int64_t velocity, double dueMicros)
{
    if (observe(note, velocity, dueMicros))
        player_.PlayNoteAt(note, velocity, dueMicros);
}

bool PlayStatus::observe(std::int64_t note, std::int64_t velocity, double dueMicros)
{
    std::lock_guard lock(mutex_);
    const bool newStep = !anyCall_ || dueMicros > lastDue_;
    const std::int64_t step = !anyCall_ ? 0 : steps_ + (newStep ? 1 : 0);
    if (!anyCall_ && length_.seconds)
        endDue_ = dueMicros + *length_.seconds * 1e6;
    // With --repeats the end is the moment the first step after them begins.
    if (!endDue_ && length_.repeats && step >= *length_.repeats * kStepsPerRepeat)
        endDue_ = dueMicros;
    // From the end on, no note is struck; a release still goes out (the
    // stop's sweep comes after the end), but the status stays as it was.
    if (endDue_ && dueMicros >= *endDue_) {
        if (velocity > 0)
            ended_.store(true, std::memory_order_release);
        return velocity == 0;
    }
    if (newStep) {
        // A new step: the previous one lasted from its moment to this one.
        if (anyCall_)
            now_.stepMicros = dueMicros - lastDue_;
        steps_ = step;
        anyCall_ = true;
        lastDue_ = dueMicros;
        // The releases that end a repeat's last bar are due as the next
        // repeat begins; the count moves on with them.
        now_.repeat = steps_ / kStepsPerRepeat + 1;
    }
    if (velocity > 0 && isUpperBassNote(note))
        now_.bassVelocity = velocity;
    return true;
}

bool PlayStatus::endedBy(double nowMicros) const
{
    // By the clock only: the music makes its calls a lookahead ahead, so a
    // call at the end comes before the end is heard.
    std::lock_guard lock(mutex_);
    return endDue_ && nowMicros >= *endDue_;
}

PlayStatus::Snapshot PlayStatus::snapshot() const
{
    std::lock_guard lock(mutex_);
    return now_;
}

} // namespace lw::terminal
