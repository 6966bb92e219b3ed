#pragma once

#include "score/NotePlayer.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

namespace lw::test {

struct NoteCall {
    std::int64_t note;
    std::int64_t velocity;
    double timeMicros; // the player's clock when the call was made
    std::thread::id thread;
    double dueMicros = 0; // the call's own stamp (its time, for an unstamped call)

    bool operator==(const NoteCall& o) const { return note == o.note && velocity == o.velocity; }
};

std::ostream& operator<<(std::ostream& os, const NoteCall& c);

// Logs every note call with the time it was made (read from `clock` when
// given) and the thread that made it. Callable from any thread.
class RecordingNotePlayer final : public NotePlayer {
public:
    explicit RecordingNotePlayer(std::function<double()> clock = {});

    void PlayNote(std::int64_t note, std::int64_t velocity) override;
    void PlayNoteAt(std::int64_t note, std::int64_t velocity, double dueMicros) override;
    double toleratedLatenessMicros() const override { return tolerance_; }
    void setToleratedLatenessMicros(double tolerance) { tolerance_ = tolerance; }
    double lookaheadMicros() const override { return lookahead_; }
    void setLookaheadMicros(double lookahead) { lookahead_ = lookahead; }
    // Logs the end of a whole sweep: the stamp, and how many calls came before it.
    void sweepEnded(double dueMicros) override;
    struct SweepEnd {
        double dueMicros;
        std::size_t callsBefore;
    };
    std::vector<SweepEnd> sweepEnds() const;

    // Runs `hook` inside every call, after it is logged (e.g. to raise a stop
    // after so many calls).
    void setHook(std::function<void(std::size_t callsSoFar)> hook);

    std::vector<NoteCall> calls() const;
    std::size_t count() const;
    // Makes room for `calls` calls, so that logging them does not reallocate.
    void reserve(std::size_t calls);
    void clear();

private:
    mutable std::mutex mutex_;
    std::function<double()> clock_;
    std::function<void(std::size_t)> hook_;
    std::vector<NoteCall> calls_;
    std::vector<SweepEnd> sweepEnds_;
    double tolerance_ = 0;
    double lookahead_ = 0;
};

// (note, velocity) pairs, for comparing against an expected list.
using Notes = std::vector<std::pair<std::int64_t, std::int64_t>>;
Notes notesOf(const std::vector<NoteCall>& calls);

} // namespace lw::test
