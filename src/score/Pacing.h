#pragma once

namespace lw {

class Clock;
class StopSignal;

// One step's wait, to a moment on the clock. Returns the first reading of the
// clock that is at or past `dueMicros`, never one before it; when the first
// reading already is, it returns at once without yielding. Between polls it
// passes a yield point (so a raised stop throws ProcessStopped) and lets the
// clock sleep until shortly before the due time.
double waitUntil(Clock& clock, StopSignal& stop, double dueMicros);

} // namespace lw
