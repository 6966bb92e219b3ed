#include "midi/NoteRouting.h"

#include "audio/SteadyNanos.h"
#include "midi/JackMidiOut.h"

#include <algorithm>

namespace lw::midi {

NoteRouting::NoteRouting(NotePlayer& piano, Clock& pianoClock, JackMidiOut* midi, bool pianoToo,
                         std::function<void(const std::string&)> say)
    : piano_(piano)
    , pianoClock_(pianoClock)
    , midi_(midi)
    , pianoToo_(pianoToo)
    , say_(std::move(say))
{
}

bool NoteRouting::midiAlive() const noexcept
{
    if (!midi_)
        return false;
    if (!midi_->serverLost())
        return true;
    if (!lostTold_.exchange(true) && say_)
        say_("the JACK server has gone away; playing on the built-in piano");
    return false;
}

bool NoteRouting::toMidi() const noexcept
{
    return midiAlive();
}

double NoteRouting::pianoDue(double dueMicros) const
{
    if (!midi_ || !midi_->serverPacesMusic())
        return dueMicros; // the music keeps the piano's clock
    return pianoClock_.nowMicros() + (dueMicros - midi_->serverMicros());
}

double NoteRouting::midiDue(double dueMicros) const
{
    if (midi_->serverPacesMusic())
        return dueMicros;
    // With the piano too, the music keeps the piano's clock, and the MIDI
    // output maps the steady clock onto its frames.
    const double steadyNow = static_cast<double>(audio::steadyNanos()) * 1e-3;
    return steadyNow + (dueMicros - pianoClock_.nowMicros());
}

void NoteRouting::PlayNote(std::int64_t note, std::int64_t velocity)
{
    const bool midi = midiAlive();
    if (midi)
        midi_->PlayNote(note, velocity);
    if (pianoToo_ || !midi)
        piano_.PlayNote(note, velocity);
}

void NoteRouting::PlayNoteAt(std::int64_t note, std::int64_t velocity, double dueMicros)
{
    const bool midi = midiAlive();
    if (midi)
        midi_->PlayNoteAt(note, velocity, midiDue(dueMicros));
    if (pianoToo_ || !midi)
        piano_.PlayNoteAt(note, velocity, pianoDue(dueMicros));
}

double NoteRouting::toleratedLatenessMicros() const
{
    // The strictest of the players in use: a call later than that would be
    // misplaced by one of them.
    const bool midi = midiAlive();
    if (!midi)
        return piano_.toleratedLatenessMicros();
    if (!pianoToo_)
        return midi_->toleratedLatenessMicros();
    return std::min(midi_->toleratedLatenessMicros(), piano_.toleratedLatenessMicros());
}

double NoteRouting::lookaheadMicros() const
{
    // The furthest ahead any player in use wants its calls.
    const bool midi = midiAlive();
    if (!midi)
        return piano_.lookaheadMicros();
    if (!pianoToo_)
        return midi_->lookaheadMicros();
    return std::max(midi_->lookaheadMicros(), piano_.lookaheadMicros());
}

void NoteRouting::withdrawAfter(double dueMicros)
{
    // Both, whichever is in use now: a player left behind has nothing queued.
    if (midi_ && !midi_->serverLost())
        midi_->withdrawAfter(midiDue(dueMicros));
    piano_.withdrawAfter(pianoDue(dueMicros));
}

void NoteRouting::sweepEnded(double dueMicros)
{
    if (midiAlive())
        midi_->sweepEnded(midiDue(dueMicros));
    piano_.sweepEnded(pianoDue(dueMicros));
}

} // namespace lw::midi
