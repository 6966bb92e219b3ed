#pragma once

#include "score/NotePlayer.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace lw::bench {

// One note call as the music made it.
struct LoggedCall {
    std::int64_t note;
    std::int64_t velocity;
    double dueMicros; // on the steady clock
};

// Every call goes into the log with its due time and on to the real piano;
// the piano's tolerance is passed through so the performer re-anchors as it
// would in the program.
class LoggedPiano final : public NotePlayer {
public:
    explicit LoggedPiano(NotePlayer& piano);

    // Any thread.
    void PlayNote(std::int64_t note, std::int64_t velocity) override;
    // Any thread.
    void PlayNoteAt(std::int64_t note, std::int64_t velocity, double dueMicros) override;
    // Any thread.
    double toleratedLatenessMicros() const override { return piano_.toleratedLatenessMicros(); }
    double lookaheadMicros() const override { return piano_.lookaheadMicros(); }
    void withdrawAfter(double dueMicros) override { piano_.withdrawAfter(dueMicros); }

    // Any thread: a copy of the log so far.
    std::vector<LoggedCall> calls() const;
    // Any thread: how many calls struck a note (velocity above 0).
    std::size_t strikes() const;

private:
    NotePlayer& piano_;
    mutable std::mutex mutex_;
    std::vector<LoggedCall> calls_;
    std::size_t strikes_ = 0;
};

} // namespace lw::bench
