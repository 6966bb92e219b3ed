#pragma once

#include <cstdint>

namespace lw {

class Performer;

// How fast a steady slow-down slows: after every repeat the delay grows by
// 1/divisor of itself and the bass velocity by bassStep.
struct SteadyRate {
    double divisor;
    std::int64_t bassStep;
};

inline constexpr SteadyRate kSlowRate{16.0, 5};
inline constexpr SteadyRate kMediumRate{8.0, 10};
inline constexpr SteadyRate kFastRate{4.0, 15};

// Where a steady slow-down has got to; a new run starts from the defaults.
struct SteadyProgress {
    std::int64_t delay;
    std::int64_t bassVelocity;
};

// Plays one repeat with the bass pair at the current delay and bass velocity
// (held at 70 at most, checked before the D bars), then lengthens the delay and
// raises the bass velocity for the next one.
void playSteadyRepeat(Performer& performer, SteadyProgress& progress, SteadyRate rate);

// Plays repeats without end; returns only by ProcessStopped.
void playSteadySlowDown(Performer& performer, SteadyRate rate);

} // namespace lw
