#pragma once

#include "score/Clock.h"

#include <cstddef>
#include <functional>
#include <limits>

namespace lw {

// Musical time without waiting: the clock stands still while notes are
// played and jumps to the due time when a wait lets time pass. A wait of d
// therefore moves it by exactly d, and a performance of minutes is played in
// milliseconds with every stamp exact. Used on one thread, the one playing.
class VirtualClock final : public Clock {
public:
    // Called after each wait has moved the clock: the new time, and how many
    // waits have moved it so far.
    using PassObserver = std::function<void(double nowMicros, std::size_t passes)>;

    explicit VirtualClock(double startMicros = 0.0)
        : now_(startMicros)
    {
    }

    double nowMicros() noexcept override { return now_; }
    // Jumps to `dueMicros`; a wait that would go past the limit stops at it
    // and raises `stop` instead, so the music ends there.
    void passTime(double dueMicros, StopSignal& stop) override;

    // The latest time the clock may reach; none by default.
    void setLimit(double limitMicros) { limit_ = limitMicros; }
    double limit() const { return limit_; }
    void observePasses(PassObserver observer) { observer_ = std::move(observer); }
    std::size_t passes() const { return passes_; }

private:
    double now_;
    double limit_ = std::numeric_limits<double>::infinity();
    std::size_t passes_ = 0;
    PassObserver observer_;
};

} // namespace lw
