#pragma once

#include <cstdint>

namespace lw {

class Clock;
class NoteLock;
class StopSignal;

// A process's hands on the keyboard for one run: its note calls, its pacing
// wait and its yield points, all tied to the run's stop. Used only on the
// process's own thread. Every call may throw ProcessStopped.
//
// The performer keeps the run's musical time: it starts when the performer is
// made (the run's start) and each wait moves it on by exactly the step's
// delay, so the time spent making calls or waking up never adds to the music.
// Every note call is stamped with it. The performer runs ahead of the clock
// by the player's lookahead: each wait ends that long before the step is
// due, so the calls reach the player before their time. A wait that ends
// further behind its due time than the player tolerates (later than the
// whole lookahead) re-anchors the musical time to the clock: the music plays
// on from there rather than rushing to catch up, and the miss is counted.
class Performer {
public:
    // [music], at the start of its run.
    Performer(NoteLock& notes, StopSignal& stop, Clock& clock);

    void sound(std::int64_t note, std::int64_t velocity);
    void release(std::int64_t note) { sound(note, 0); }
    // One step: waits until the musical time plus `delay` (a delay of 0 or
    // less returns after one poll without yielding, and time stands).
    void wait(std::int64_t delay);
    void yieldPoint();
    // The process's own all-notes-off sweep, with a yield point after each
    // release, stamped at the musical time.
    void allNotesOff();
    // Waits until the clock reaches the musical time: what was called for so
    // far has been heard, not only handed to the player a lookahead early.
    void waitUntilHeard();

    StopSignal& stopSignal() { return stop_; }

    // Where the music is: the due time of the next note call.
    double musicalTimeMicros() const { return musicalTime_; }
    // How many waits ended too late and re-anchored the musical time.
    std::uint64_t missedSteps() const { return missed_; }

private:
    NoteLock& notes_;
    StopSignal& stop_;
    Clock& clock_;
    double tolerance_;
    double lookahead_;
    double musicalTime_;
    std::uint64_t missed_ = 0;
};

} // namespace lw
