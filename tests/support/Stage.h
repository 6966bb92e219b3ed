#pragma once

#include "score/NoteLock.h"
#include "score/Performer.h"
#include "score/ProcessStopped.h"
#include "score/StopSignal.h"
#include "support/RecordingNotePlayer.h"
#include "support/TestClocks.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lw::test {

// A process run on the test's own thread, on virtual time, with every note
// call logged at its virtual time.
struct Stage {
    VirtualClock clock;
    RecordingNotePlayer player{[this] { return clock.nowMicros(); }};
    NoteLock notes{[this] { return &player; }, clock};
    StopSignal stop;
    Performer performer{notes, stop, clock};

    // Raises the stop once `calls` note calls have been made: the routine then
    // ends instead of making its next one.
    void stopAfterCalls(std::size_t calls)
    {
        player.setHook([this, calls](std::size_t made) {
            if (made >= calls)
                stop.raise();
        });
    }

    // Plays `routine` until it returns or is stopped.
    template <class Routine>
    void play(Routine&& routine)
    {
        try {
            routine(performer);
        } catch (const ProcessStopped&) {
        }
    }
};

// One bar as heard: its calls, and what can be read off them.
struct HeardBar {
    std::vector<NoteCall> calls;
    double start() const { return calls.front().timeMicros; }
    // The bar's delay: from the opening to the first step's releases.
    std::int64_t delay(std::size_t openingCalls) const
    {
        return static_cast<std::int64_t>(calls.at(openingCalls).timeMicros - start());
    }
};

// Cuts a log into bars of a fixed number of calls (36 with the bass pair, 32
// without); a trailing remainder that is not a whole bar is dropped.
inline std::vector<HeardBar> splitBars(const std::vector<NoteCall>& calls, std::size_t callsPerBar)
{
    std::vector<HeardBar> bars;
    for (std::size_t i = 0; i + callsPerBar <= calls.size(); i += callsPerBar)
        bars.push_back({std::vector<NoteCall>(calls.begin() + i, calls.begin() + i + callsPerBar)});
    return bars;
}

inline constexpr std::size_t kCallsWithBass = 36;
inline constexpr std::size_t kCallsWithoutBass = 32;

} // namespace lw::test
