#pragma once

#include <atomic>
#include <cstdint>

namespace lw {

class Performer;
class RandomSource;

// The delay of the repeat after one played at `delay` with `draw` (1 to 5):
// a quarter longer, or on a 5 a quarter shorter but never below 62500.
std::int64_t interruptedNextDelay(std::int64_t delay, std::int64_t draw);
// A quarter longer, or on a 5 back to the starting 175000.
std::int64_t restartNextDelay(std::int64_t delay, std::int64_t draw);

// The interrupted slow-down: each repeat's draw (1 to 5) decides the next
// repeat's delay: lengthened by a quarter, or on a 5 shortened by a quarter,
// never below 62500. Returns when, at the end of a repeat, the stop button is
// no longer enabled; otherwise only by ProcessStopped.
void playInterruptedSlowDown(Performer& performer, RandomSource& random, const std::atomic<bool>& stopButtonEnabled);

// The slow-and-restart: lengthened by a quarter, or on a 5 back to 175000.
// Never returns by itself; only by ProcessStopped.
void playSlowAndRestart(Performer& performer, RandomSource& random);

} // namespace lw
