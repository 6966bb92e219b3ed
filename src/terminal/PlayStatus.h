#pragma once

#include "score/NotePlayer.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace lw::terminal {

// Passes every note call on to the real player and keeps what a listener
// would want to see of the music: which repeat, the step's delay and the
// bass velocity. A repeat is 64 steps, and every step begins with calls
// due at its own moment, so the steps are counted by the moments.
// Any thread.
class PlayStatus final : public NotePlayer {
public:
    explicit PlayStatus(NotePlayer& player)
        : player_(player)
    {
    }

    void PlayNote(std::int64_t note, std::int64_t velocity) override;
    void PlayNoteAt(std::int64_t note, std::int64_t velocity, double dueMicros) override;
    double toleratedLatenessMicros() const override { return player_.toleratedLatenessMicros(); }
    double lookaheadMicros() const override { return player_.lookaheadMicros(); }
    void withdrawAfter(double dueMicros) override { player_.withdrawAfter(dueMicros); }
    void sweepEnded(double dueMicros) override { player_.sweepEnded(dueMicros); }

    struct Snapshot {
        std::int64_t repeat = 0;      // from 1; 0 before the first note
        double stepMicros = 0;        // the last step's delay; 0 before the second step
        std::int64_t bassVelocity = 0; // 0 while no bass sounds
    };
    Snapshot snapshot() const;

private:
    void observe(std::int64_t note, std::int64_t velocity, double dueMicros);

    NotePlayer& player_;
    mutable std::mutex mutex_;
    std::int64_t steps_ = 0;
    bool anyCall_ = false;
    double lastDue_ = 0;
    Snapshot now_;
};

} // namespace lw::terminal
