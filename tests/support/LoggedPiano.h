#pragma once

#include "score/NotePlayer.h"
#include "support/RecordingNotePlayer.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace lw::test {

// The one logging piano of the tests and the benchmarks: every note goes to
// the player behind it (the real piano, a MIDI output) and into the log; the
// piano's tolerance is passed through, so that the performer re-anchors as
// it would in the program, and the end of a sweep is passed on too.
class LoggedPiano final : public NotePlayer {
public:
    // Logs into `log`, which the caller reads.
    LoggedPiano(NotePlayer& piano, RecordingNotePlayer& log)
        : piano_(piano)
        , log_(log)
    {
    }
    // Logs into a log of its own, an unstamped call at the steady clock's
    // now. Room for `expectedCalls` is made up front: the music's thread
    // should not wait for the log to grow.
    explicit LoggedPiano(NotePlayer& piano, std::size_t expectedCalls = 1 << 15)
        : own_(std::make_unique<RecordingNotePlayer>([] {
            return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now().time_since_epoch())
                .count();
        }))
        , piano_(piano)
        , log_(*own_)
    {
        own_->reserve(expectedCalls);
    }

    // Any thread.
    void PlayNote(std::int64_t note, std::int64_t velocity) override
    {
        log_.PlayNote(note, velocity);
        piano_.PlayNote(note, velocity);
    }
    // Any thread.
    void PlayNoteAt(std::int64_t note, std::int64_t velocity, double dueMicros) override
    {
        log_.PlayNoteAt(note, velocity, dueMicros);
        piano_.PlayNoteAt(note, velocity, dueMicros);
    }
    double toleratedLatenessMicros() const override { return piano_.toleratedLatenessMicros(); }
    double lookaheadMicros() const override { return piano_.lookaheadMicros(); }
    void withdrawAfter(double dueMicros) override { piano_.withdrawAfter(dueMicros); }
    void sweepEnded(double dueMicros) override { piano_.sweepEnded(dueMicros); }

    // Any thread: a copy of the log so far.
    std::vector<NoteCall> calls() const { return log_.calls(); }
    // Any thread: how many calls struck a note (velocity above 0).
    std::size_t strikes() const
    {
        const std::vector<NoteCall> all = log_.calls();
        return static_cast<std::size_t>(
            std::count_if(all.begin(), all.end(), [](const NoteCall& c) { return c.velocity > 0; }));
    }

private:
    std::unique_ptr<RecordingNotePlayer> own_;
    NotePlayer& piano_;
    RecordingNotePlayer& log_;
};

} // namespace lw::test
