#pragma once

#include <cstdint>

namespace lw {

// Every process starts at this many microseconds per step and bass velocity 10.
inline constexpr std::int64_t kStartingDelay = 175000;
inline constexpr std::int64_t kStartingBassVelocity = 10;
// The bass pair never sounds louder than this.
inline constexpr std::int64_t kBassCeiling = 70;

// The delay arithmetic: in double precision, truncated toward zero, so that
// 218750 lengthened by a quarter is 273437 (not 273438) and 131250 shortened
// by a quarter is 98437 (that is, d - ceil(d/4), not d - floor(d/4)).
inline std::int64_t lengthened(std::int64_t delay, double divisor)
{
    const double d = static_cast<double>(delay);
    return static_cast<std::int64_t>(d + d / divisor);
}

inline std::int64_t shortenedByQuarter(std::int64_t delay)
{
    const double d = static_cast<double>(delay);
    return static_cast<std::int64_t>(d - d / 4.0);
}

} // namespace lw
