#pragma once

#include <cstdint>
#include <limits>

namespace lw {

// Every process starts at this many microseconds per step and bass velocity 10.
inline constexpr std::int64_t kStartingDelay = 175000;
inline constexpr std::int64_t kStartingBassVelocity = 10;
// The bass pair never sounds louder than this.
inline constexpr std::int64_t kBassCeiling = 70;

// The shortest and the longest step. A step always lasts: a delay that would
// round to nothing (or below) is one microsecond, so the music's time always
// moves on. A delay that has grown past the 64-bit range stays at its top
// instead of wrapping round to a negative number (fast gets there after
// about 143 repeats, some 10^12 years of music).
inline constexpr std::int64_t kShortestDelay = 1;
inline constexpr std::int64_t kLongestDelay = std::numeric_limits<std::int64_t>::max();

// A double delay back to a whole number of microseconds: truncated toward
// zero, held within [kShortestDelay, kLongestDelay]. 2^63 is the first double
// beyond the range (converting it, or anything above, is undefined).
inline std::int64_t truncatedDelay(double d)
{
    constexpr double kBeyondTheRange = 9223372036854775808.0; // 2^63
    if (!(d < kBeyondTheRange))
        return kLongestDelay; // also NaN, which no delay arithmetic makes
    if (d < static_cast<double>(kShortestDelay))
        return kShortestDelay;
    return static_cast<std::int64_t>(d);
}

// The delay arithmetic: in double precision, truncated toward zero, so that
// 218750 lengthened by a quarter is 273437 (not 273438) and 131250 shortened
// by a quarter is 98437 (that is, d - ceil(d/4), not d - floor(d/4)).
inline std::int64_t lengthened(std::int64_t delay, double divisor)
{
    const double d = static_cast<double>(delay);
    return truncatedDelay(d + d / divisor);
}

inline std::int64_t shortenedByQuarter(std::int64_t delay)
{
    const double d = static_cast<double>(delay);
    return truncatedDelay(d - d / 4.0);
}

} // namespace lw
