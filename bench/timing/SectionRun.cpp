/*
 * Plays the real slow-down routine on a process thread and records what it plays. Every call
 * passes through a LoggedPiano behind a NoteLock. The main thread polls the log with strikesOf
 * until the time and strike goals are met, then stops the thread through the note lock's
 * allNotesOffThen, as the window's stop does. pressStartStop repeats start and stop on a single
 * thread object and times each press on the steady clock. strikesOf groups consecutive note-on
 * calls with equal due times into strikes.
 */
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

// True when the note is either left-hand note of any of the four chord groups' bar patterns.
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
        // Only consecutive note-ons with exactly equal due times share a strike. Note-offs are
        // skipped without closing a group, so ons at t, an off, then more ons at t make one
        // strike.
        if (strikes.empty() || strikes.back().dueMicros != call.dueMicros)
            strikes.push_back({call.dueMicros, {}, false});
        strikes.back().notes.push_back(call.note);
        // One held-pair note is enough to mark the whole strike as opening a bar.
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
    // Atomic because the process thread writes it and the main thread reads it once the thread has
    // stopped.
    std::atomic<std::uint64_t> missed{0};

    SlowDownMedium thread("SlowDownMediumThread");
    thread.attachRun([&](ProcessRun& run) {
        Performer performer(notes, run.stop, clock);
        try {
            playSteadySlowDown(performer, kMediumRate);
        } catch (const ProcessStopped&) {
            // The count is stored before the exception is rethrown rather than swallowed.
            missed.store(performer.missedSteps());
            throw;
        }
    });

    const auto started = std::chrono::steady_clock::now();
    thread.Start();
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // The goals are checked every 100 ms, so the run can overshoot them by up to that much.
        // There is no time limit: the loop ends only once both goals are met.
        if (seconds >= minSeconds && strikesOf(logged.calls()).size() >= minStrikes)
            break;
    }
    // The last strike is heard a latency after it was due; a step later the
    // stop comes, as from the stop button.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    // Read before the sweep, so notes sent by the sweep are not counted.
    const std::uint64_t lateBeforeStop = notesLate();
    notes.allNotesOffThen([&thread] { thread.Stop(); });
    while (thread.isRunning())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    SectionRun run;
    run.calls = logged.calls();
    run.strikes = strikesOf(run.calls);
    run.missedSteps = missed.load();
    run.notesLateBeforeStop = lateBeforeStop;
    // Wall time from Start until the thread stopped, including the 150 ms wait and the stop
    // itself.
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return run;
}

std::vector<PressPair> pressStartStop(NotePlayer& piano, Clock& clock, int pairs, double quietMs)
{
    using namespace std::chrono;
    const auto steadyNanos = [] { return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count(); };
    LoggedPiano logged(piano);
    NoteLock notes([&logged]() -> NotePlayer* { return &logged; }, clock);
    SlowDownMedium thread("SlowDownMediumThread");
    thread.attachRun([&](ProcessRun& run) {
        Performer performer(notes, run.stop, clock);
        // No ProcessStopped is caught here, so missed steps are not collected for the presses.
        playSteadySlowDown(performer, kMediumRate);
    });

    std::vector<PressPair> presses;
    for (int i = 0; i < pairs; ++i) {
        PressPair press;
        press.startNanos = steadyNanos();
        const double startDue = clock.nowMicros();
        press.startClockMicros = startDue;
        thread.Start();
        std::this_thread::sleep_for(seconds(1));
        // The stop waits (up to three seconds) for a moment that long after
        // the last strike due; calls are made ahead, so the log knows it.
        const auto giveUp = steady_clock::now() + seconds(3);
        double lastDue = 0;
        double now = 0;
        for (;;) {
            now = clock.nowMicros();
            lastDue = 0;
            // If no strike is due yet, lastDue stays 0 and the quiet test passes at once.
            for (const Strike& strike : strikesOf(logged.calls()))
                if (strike.dueMicros <= now)
                    lastDue = strike.dueMicros;
            press.quietBeforeStop = now - lastDue >= quietMs * 1e3;
            if (press.quietBeforeStop || steady_clock::now() > giveUp)
                break;
            // Polls every half millisecond, so the stop falls at most about that long after the
            // quiet moment comes.
            std::this_thread::sleep_for(microseconds(500));
        }
        press.stopNanos = steadyNanos();
        now = clock.nowMicros();
        notes.allNotesOffThen([&thread] { thread.Stop(); });
        // Example: the last strike was due 120 000 µs before now on the music's clock, so it is
        // placed 120 ms before the stop on the steady clock.
        press.lastStrikeNanos = press.stopNanos - static_cast<std::int64_t>((now - lastDue) * 1e3);
        // The log grows across every pair, so only calls due from this start up to the stop's
        // moment are kept.
        for (const LoggedCall& call : logged.calls())
            if (call.dueMicros >= startDue && call.dueMicros < now)
                press.calls.push_back(call);
        // Waits for the thread to end before the next Start reuses it.
        while (thread.isRunning())
            std::this_thread::sleep_for(milliseconds(5));
        presses.push_back(press);
        // The releases ring out (and the reverb's tail) before the next start.
        std::this_thread::sleep_for(milliseconds(1500));
    }
    return presses;
}

} // namespace lw::bench
