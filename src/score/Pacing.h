#pragma once

#include <cstdint>

namespace lw {

class Clock;
class StopSignal;

// One step's wait. Returns at the first poll of the clock at which `delay`
// microseconds or more have passed since the wait began, never before; a delay
// of 0 or less returns after the first poll without yielding. Between polls it
// passes a yield point (so a raised stop throws ProcessStopped) and lets the
// clock sleep until shortly before the due time.
void waitStep(Clock& clock, StopSignal& stop, std::int64_t delay);

} // namespace lw
