#pragma once

#include <cstdint>

namespace lw {

class Clock;
class NoteLock;
class StopSignal;

// A process's hands on the keyboard for one run: its note calls, its pacing
// wait and its yield points, all tied to the run's stop. Used only on the
// process's own thread. Every call may throw ProcessStopped.
class Performer {
public:
    Performer(NoteLock& notes, StopSignal& stop, Clock& clock);

    void sound(std::int64_t note, std::int64_t velocity);
    void release(std::int64_t note) { sound(note, 0); }
    void wait(std::int64_t delay);
    void yieldPoint();
    // The process's own all-notes-off sweep, with a yield point after each release.
    void allNotesOff();

    StopSignal& stopSignal() { return stop_; }

private:
    NoteLock& notes_;
    StopSignal& stop_;
    Clock& clock_;
};

} // namespace lw
