#include "SectionRun.h"

#include "processes/ProcessThread.h"
#include "processes/SteadySlowDown.h"
#include "score/Clock.h"
#include "score/NoteLock.h"
#include "score/Performer.h"
#include "score/ProcessStopped.h"
#include "score/Section.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace lw::bench {

namespace {

bool isHeldPairNote(std::int64_t note)
{
    // The left-hand pair sounds only when a bar opens.
    for (ChordGroup group : {ChordGroup::D, ChordGroup::F, ChordGroup::BFlat, ChordGroup::A}) {
        const BarPattern& bar = barPattern(group);
        if (note == bar.leftLower || note == bar.leftUpper)
            return true;
    }
    return false;
}

} // namespace

std::vector<Strike> strikesOf(const std::vector<LoggedCall>& calls)
{
    std::vector<Strike> strikes;
    for (const LoggedCall& call : calls) {
        if (call.velocity <= 0)
            continue;
        if (strikes.empty() || strikes.back().dueMicros != call.dueMicros)
            strikes.push_back({call.dueMicros, {}, false});
        strikes.back().notes.push_back(call.note);
        if (isHeldPairNote(call.note))
            strikes.back().opensBar = true;
    }
    return strikes;
}

SectionRun playMediumSlowDown(NotePlayer& piano, Clock& clock, double minSeconds, std::size_t minStrikes,
    const std::function<std::uint64_t()>& notesLate)
{
    LoggedPiano logged(piano);
    NoteLock notes([&logged]() -> NotePlayer* { return &logged; }, clock);
    std::atomic<std::uint64_t> missed{0};

    SlowDownMedium thread("SlowDownMediumThread");
    thread.attachRun([&](ProcessRun& run) {
        Performer performer(notes, run.stop, clock);
        try {
            playSteadySlowDown(performer, kMediumRate);
        } catch (const ProcessStopped&) {
            missed.store(performer.missedSteps());
            throw;
        }
    });

    const auto started = std::chrono::steady_clock::now();
    thread.Start();
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (seconds >= minSeconds && strikesOf(logged.calls()).size() >= minStrikes)
            break;
    }
    // The last strike is heard a latency after it was due; a step later the
    // stop comes, as from the stop button.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    const std::uint64_t lateBeforeStop = notesLate();
    notes.allNotesOffThen([&thread] { thread.Stop(); });
    while (thread.isRunning())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    SectionRun run;
    run.calls = logged.calls();
    run.strikes = strikesOf(run.calls);
    run.missedSteps = missed.load();
    run.notesLateBeforeStop = lateBeforeStop;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return run;
}

} // namespace lw::bench
