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
    observe(note, velocity, dueMicros);
    player_.PlayNoteAt(note, velocity, dueMicros);
}

void PlayStatus::observe(std::int64_t note, std::int64_t velocity, double dueMicros)
{
    std::lock_guard lock(mutex_);
    if (!anyCall_ || dueMicros > lastDue_) {
        // A new step: the previous one lasted from its moment to this one.
        if (anyCall_) {
            now_.stepMicros = dueMicros - lastDue_;
            ++steps_;
        }
        anyCall_ = true;
        lastDue_ = dueMicros;
        // The releases that end a repeat's last bar are due as the next
        // repeat begins; the count moves on with them.
        now_.repeat = steps_ / kStepsPerRepeat + 1;
    }
    if (velocity > 0 && isUpperBassNote(note))
        now_.bassVelocity = velocity;
}

PlayStatus::Snapshot PlayStatus::snapshot() const
{
    std::lock_guard lock(mutex_);
    return now_;
}

} // namespace lw::terminal
