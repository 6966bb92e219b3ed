#pragma once

#include "score/NotePlayer.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

namespace lw::terminal {

// Passes every note call on to the real player and keeps what a listener
// would want to see of the music: which repeat, the step's delay and the
// bass velocity. A repeat is 64 steps, and every step begins with calls
// due at its own moment, so the steps are counted by the moments.
//
// With a length (--repeats, --duration) it also ends the music there, as a
// render does: no note struck at or after the end goes on (releases do),
// and ended() turns true for the front end to stop the process as the stop
// button does.
// Any thread.
class PlayStatus final : public NotePlayer {
public:
    // How much to play, counted from the first call; neither: no end.
    struct Length {
        std::optional<std::int64_t> repeats;
        std::optional<double> seconds;
    };

    explicit PlayStatus(NotePlayer& player, Length length = {})
        : player_(player)
        , length_(length)
    {
    }

    void PlayNote(std::int64_t note, std::int64_t velocity) override;
    void PlayNoteAt(std::int64_t note, std::int64_t velocity, double dueMicros) override;
    double toleratedLatenessMicros() const override { return player_.toleratedLatenessMicros(); }
    double lookaheadMicros() const override { return player_.lookaheadMicros(); }
    void withdrawAfter(double dueMicros) override { player_.withdrawAfter(dueMicros); }
    void sweepEnded(double dueMicros) override { player_.sweepEnded(dueMicros); }

    struct Snapshot {
        std::int64_t repeat = 0;       // from 1; 0 before the first note
        double stepMicros = 0;         // the last step's delay; 0 before the second step
        std::int64_t bassVelocity = 0; // 0 while no bass sounds
    };
    Snapshot snapshot() const;
    // The music has reached the end of its length: a call came at or after
    // it.
    bool ended() const { return ended_.load(std::memory_order_acquire); }
    // The clock that paces the music reads `nowMicros` at or after the end
    // (the calls come a lookahead before it; a long step may span it).
    bool endedBy(double nowMicros) const;

private:
    // Whether the call belongs to the music (before its end).
    bool observe(std::int64_t note, std::int64_t velocity, double dueMicros);

    NotePlayer& player_;
    const Length length_;
    std::atomic<bool> ended_{false};
    mutable std::mutex mutex_;
    std::optional<double> endDue_; // known from the first call (seconds) or the end's step (repeats)
    std::int64_t steps_ = 0;
    bool anyCall_ = false;
    double lastDue_ = 0;
    Snapshot now_;
};

} // namespace lw::terminal
