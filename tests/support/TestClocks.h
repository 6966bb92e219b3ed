#pragma once

#include "score/Clock.h"

#include <atomic>
#include <cstddef>
#include <vector>

namespace lw::test {

// Virtual time: stands still while notes are played and jumps to the due time
// when a wait lets time pass, so a wait of d advances the clock by exactly d
// with one yield point, and dozens of repeats run in milliseconds.
class VirtualClock final : public Clock {
public:
    double nowMicros() noexcept override { return now_.load(); }
    void passTime(double dueMicros, StopSignal&) override;
    // How many times a wait has let time pass: one per wait with time to wait.
    std::size_t passes() const { return passes_.load(); }

private:
    std::atomic<double> now_{0.0};
    std::atomic<std::size_t> passes_{0};
};

// Real time, running `scale` times faster: a repeat of 11.2 s passes in
// 11.2/scale s, for playing the processes against real audio in a short test.
class ScaledClock final : public Clock {
public:
    explicit ScaledClock(double scale)
        : scale_(scale)
    {
    }
    double nowMicros() noexcept override { return real_.nowMicros() * scale_; }
    void passTime(double dueMicros, StopSignal& stop) override { real_.passTime(dueMicros / scale_, stop); }

private:
    SteadyClock real_;
    double scale_;
};

// Answers a script of readings, one per poll (the last one repeats), and
// lets no time pass by itself: shows exactly which poll ends a wait.
class ScriptedClock final : public Clock {
public:
    explicit ScriptedClock(std::vector<double> readings);
    double nowMicros() noexcept override;
    void passTime(double, StopSignal&) override { ++passes_; }

    std::size_t readingsTaken() const { return next_; }
    std::size_t passes() const { return passes_; }

private:
    std::vector<double> readings_;
    std::size_t next_ = 0;
    std::size_t passes_ = 0;
};

} // namespace lw::test
