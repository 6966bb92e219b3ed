#pragma once

namespace lw {

class StopSignal;

// The monotonic microsecond clock that paces the music.
class Clock {
public:
    virtual ~Clock() = default;

    // [any] Microseconds from an arbitrary zero; never goes backwards.
    virtual double nowMicros() noexcept = 0;

    // [music] Lets time pass towards `dueMicros` (a reading of this
    // clock) without burning the processor. May return before it; returns
    // promptly once `stop` is raised.
    virtual void passTime(double dueMicros, StopSignal& stop) = 0;
};

// [music] For a clock that runs at about the steady clock's pace
// but is not it (a device's or a server's own time): sleeps on the steady
// clock for what is left until `dueMicros` by `clock`, at least a short
// moment, waking at once when `stop` is raised. A wake-up a little late
// costs nothing: calls are placed by their due time, not by when they were
// made. The first wait raises the thread's priority (MusicThreadPriority.h).
void sleepForWhatIsLeft(Clock& clock, double dueMicros, StopSignal& stop);

// The real clock: std::chrono::steady_clock. It sleeps until shortly before
// the due time and leaves the last moment to the caller's close polling, since
// a plain sleep wakes a few hundred microseconds late. Its first wait on a
// thread raises that thread's priority, as above.
class SteadyClock final : public Clock {
public:
    // How long before the due time the sleep ends and close polling begins.
    static constexpr double kClosePollMicros = 200.0;

    double nowMicros() noexcept override;
    void passTime(double dueMicros, StopSignal& stop) override;
};

} // namespace lw
