#pragma once

#include "score/Clock.h"

namespace lw::midi {

class JackMidiOut;

// The JACK server's time as the music's clock, for when the MIDI output is
// heard alone: the performer waits on the server's frames, so each step
// lands exactly its delay in frames after the one before, even on a server
// whose pace strays from the system clock's. Once the server is lost it goes
// on at the steady clock's pace.
class ServerClock final : public Clock {
public:
    // [main] `out` outlives the clock.
    explicit ServerClock(JackMidiOut& out)
        : out_(out)
    {
    }

    // [any] but [jack].
    double nowMicros() noexcept override;
    // [music] Sleeps for what is left by the server's time (it
    // runs at about the steady clock's pace). A wake-up a little late costs
    // nothing: the call is placed by its due time, not by when it was made.
    void passTime(double dueMicros, StopSignal& stop) override;

private:
    JackMidiOut& out_;
};

} // namespace lw::midi
