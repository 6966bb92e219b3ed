/*
 * Gives the music the JACK server's time, read from the MIDI output, and waits on it.
 */
#include "midi/ServerClock.h"

#include "midi/JackMidiOut.h"

namespace lw::midi {

double ServerClock::nowMicros() noexcept
{
    return out_.serverMicros();
}

void ServerClock::passTime(double dueMicros, StopSignal& stop)
{
    sleepForWhatIsLeft(*this, dueMicros, stop);
}

} // namespace lw::midi
