#pragma once

namespace lw {

class StopSignal;

// The monotonic microsecond clock that paces the music.
class Clock {
public:
    virtual ~Clock() = default;

    // Any thread. Microseconds from an arbitrary zero; never goes backwards.
    virtual double nowMicros() noexcept = 0;

    // The waiting thread: lets time pass towards `dueMicros` (a reading of this
    // clock) without burning the processor. May return before it; returns
    // promptly once `stop` is raised.
    virtual void passTime(double dueMicros, StopSignal& stop) = 0;
};

// The real clock: std::chrono::steady_clock. It sleeps until shortly before
// the due time and leaves the last moment to the caller's close polling, since
// a plain sleep wakes a few hundred microseconds late.
class SteadyClock final : public Clock {
public:
    // How long before the due time the sleep ends and close polling begins.
    static constexpr double kClosePollMicros = 200.0;

    double nowMicros() noexcept override;
    void passTime(double dueMicros, StopSignal& stop) override;
};

} // namespace lw
