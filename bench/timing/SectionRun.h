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
    std::uint64_t missedSteps = 0;         // waits that ended beyond the piano's tolerance
    double seconds = 0;                    // of music played
    std::uint64_t notesLateBeforeStop = 0; // as the piano counted them just before the stop's sweep
};

// Main thread: plays "slow down speed 2 (medium)" on a process thread with
// `clock` (the engine's) into `piano` (through a note lock, as the window does)
// until at least `minSeconds` have passed and `minStrikes` strikes were made,
// lets the last one sound, then stops the run with the window's sweep.
// `notesLate` reads the piano's count of notes placed late.
SectionRun playMediumSlowDown(NotePlayer& piano, Clock& clock, double minSeconds, std::size_t minStrikes,
                              const std::function<std::uint64_t()>& notesLate);

// One start and its stop, pressed as the window's buttons press them, each
// noted on the steady clock (nanoseconds) just before its handler's call.
struct PressPair {
    std::int64_t startNanos = 0;
    std::int64_t stopNanos = 0;
    double startClockMicros = 0; // the music's clock at the start press
    // The last strike due before the stop, on the steady clock, and whether
    // the stop found the quiet it waited for after it (see pressStartStop).
    std::int64_t lastStrikeNanos = 0;
    bool quietBeforeStop = false;
    // The calls due before the stop, as the music made them: what would
    // have sounded had it not been stopped.
    std::vector<LoggedCall> calls;
    // Where the engine placed the first of them in its stream (frames), so
    // that a reference can put its notes on the synthesiser's grid as the
    // engine did; set by the caller, who has the engine.
    double firstCallFrame = 0;
    // The stream frame the line through the callbacks put at the start
    // press (the frame being rendered then); set by the caller too.
    double startLineFrame = 0;
};

// Main thread: `pairs` times, starts "slow down speed 2 (medium)" on its
// process thread with `clock` into `piano` (ProcessThread::Start, as the
// window's start button does), lets it play for a second or more, then
// stops it as the window's stop button does (the note lock's sweep, then the
// stop raised) at a moment at least `quietMs` after the last strike, so
// that the strike has rung before the releases begin; then lets the
// releases ring out before the next start.
std::vector<PressPair> pressStartStop(NotePlayer& piano, Clock& clock, int pairs, double quietMs);

// The strikes among the calls, in order.
std::vector<Strike> strikesOf(const std::vector<LoggedCall>& calls);

} // namespace lw::bench
