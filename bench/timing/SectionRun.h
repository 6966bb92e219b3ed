#pragma once

#include "LoggedPiano.h"
#include "score/Clock.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace lw {
class NotePlayer;
}

namespace lw::bench {

// Notes struck together: every note-on call of one step shares its due time.
struct Strike {
    double dueMicros;
    std::vector<std::int64_t> notes; // in call order
    bool opensBar = false;           // the bar's chord (held pairs and dyad), not a dyad step
};

struct SectionRun {
    std::vector<LoggedCall> calls;
    std::vector<Strike> strikes;
    std::uint64_t missedSteps = 0; // waits that ended beyond the piano's tolerance
    double seconds = 0;            // of music played
    std::uint64_t notesLateBeforeStop = 0; // as the piano counted them just before the stop's sweep
};

// Main thread: plays "slow down speed 2 (medium)" on a process thread with
// `clock` (the engine's) into `piano` (through a note lock, as the window does)
// until at least `minSeconds` have passed and `minStrikes` strikes were made,
// lets the last one sound, then stops the run with the window's sweep.
// `notesLate` reads the piano's count of notes placed late.
SectionRun playMediumSlowDown(NotePlayer& piano, Clock& clock, double minSeconds, std::size_t minStrikes,
    const std::function<std::uint64_t()>& notesLate);

// The strikes among the calls, in order.
std::vector<Strike> strikesOf(const std::vector<LoggedCall>& calls);

} // namespace lw::bench
