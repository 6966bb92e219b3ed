#include "render/Performance.h"

#include "processes/ProcessTable.h"
#include "processes/ProcessThread.h"
#include "score/NoteLock.h"
#include "score/NotePlayer.h"
#include "score/Performer.h"
#include "score/ProcessStopped.h"
#include "score/Section.h"
#include "score/StopSignal.h"
#include "score/VirtualClock.h"

#include <limits>

namespace lw::render {

namespace {

// Every step of a repeat is one wait: eight bars of eight steps.
constexpr std::size_t kWaitsPerRepeat = kSectionBars.size() * kStepsPerBar;

// Keeps the calls of the performance up to its end: releases due at the end
// still belong to it, a note struck at or after it does not, and ends it.
class CallRecorder final : public NotePlayer {
public:
    CallRecorder(std::vector<NoteCall>& calls, StopSignal& stop, const std::function<bool()>& abandoned)
        : calls_(calls)
        , stop_(stop)
        , abandoned_(abandoned)
    {
    }

    void setEnd(double endMicros) { end_ = endMicros; }

    void PlayNote(std::int64_t note, std::int64_t velocity) override
    {
        PlayNoteAt(note, velocity, calls_.empty() ? 0.0 : calls_.back().dueMicros);
    }

    void PlayNoteAt(std::int64_t note, std::int64_t velocity, double dueMicros) override
    {
        const bool beyond = velocity > 0 ? dueMicros >= end_ : dueMicros > end_;
        // Asked at every call: a routine that has sped up to no wait at all
        // still makes calls.
        if (beyond || (abandoned_ && abandoned_())) {
            stop_.raise();
            return;
        }
        calls_.push_back({note, velocity, dueMicros});
    }

private:
    std::vector<NoteCall>& calls_;
    StopSignal& stop_;
    const std::function<bool()>& abandoned_;
    double end_ = std::numeric_limits<double>::infinity();
};

} // namespace

Performance perform(const ProcessEntry& process, const PerformanceLength& length, RandomSource& random,
                    double recordingMicros, double ceilingMicros, const std::function<bool()>& abandoned)
{
    Performance performance;
    VirtualClock clock;
    StopSignal stop;
    CallRecorder recorder(performance.calls, stop, abandoned);
    NoteLock notes([&recorder]() -> NotePlayer* { return &recorder; }, clock);

    const bool secondsWithin = length.seconds && *length.seconds * 1e6 <= ceilingMicros;
    if (secondsWithin) {
        const double end = *length.seconds * 1e6;
        clock.setLimit(end);
        recorder.setEnd(end);
    } else {
        clock.setLimit(ceilingMicros);
        recorder.setEnd(ceilingMicros);
    }
    clock.observePasses([&](double now, std::size_t passes) {
        if (passes % kWaitsPerRepeat != 0)
            return;
        performance.repeatEndsMicros.push_back(now);
        if (length.repeats && performance.repeatEndsMicros.size() == static_cast<std::size_t>(*length.repeats)) {
            clock.setLimit(now);
            recorder.setEnd(now);
        }
    });

    // The routine's surroundings: the stop button stays enabled (only the
    // end of the performance stops it); its own thread is never started, so
    // what it posts and its stopping itself go nowhere.
    const std::atomic<bool> stopButtonEnabled{true};
    ProcessThread self("render");
    Performer performer(notes, stop, clock);
    ProcessSurroundings surroundings{
        performer, random, stopButtonEnabled, [&clock, recordingMicros] { return clock.nowMicros() < recordingMicros; },
        self,
    };
    try {
        process.play(surroundings);
        performance.endedByItself = true;
    } catch (const ProcessStopped&) {
        // the end of the performance
    }
    if (!performance.endedByItself)
        notes.allNotesOffThen([] {});
    performance.endMicros = clock.nowMicros();
    const bool repeatsDone =
        length.repeats && performance.repeatEndsMicros.size() >= static_cast<std::size_t>(*length.repeats);
    performance.beyondTheCeiling = !(performance.endedByItself || repeatsDone || secondsWithin);
    return performance;
}

} // namespace lw::render
