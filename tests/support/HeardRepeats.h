#pragma once

#include "support/Stage.h"

#include <cstdint>
#include <vector>

namespace lw::test {

// What a listener can read off each bar of a process's note stream.
struct BarHeard {
    std::int64_t leftLower;    // names the chord group: 38 D, 41 F, 34 B-flat, 45 A
    std::int64_t delay;        // microseconds per step
    std::int64_t bassVelocity; // the upper bass note's velocity; -1 without the bass pair
    std::int64_t lowerBassVelocity;
};

inline std::vector<BarHeard> barsHeard(const std::vector<NoteCall>& calls, bool withBass)
{
    const std::size_t opening = withBass ? 6 : 4;
    std::vector<BarHeard> out;
    for (const auto& bar : splitBars(calls, withBass ? kCallsWithBass : kCallsWithoutBass)) {
        const auto& c = bar.calls;
        out.push_back({c[withBass ? 2 : 0].note, bar.delay(opening), withBass ? c[1].velocity : -1,
                       withBass ? c[0].velocity : -1});
    }
    return out;
}

// The delay of each repeat (each repeat plays all its bars at one delay).
inline std::vector<std::int64_t> repeatDelays(const std::vector<BarHeard>& bars)
{
    std::vector<std::int64_t> out;
    for (std::size_t i = 0; i < bars.size(); i += 8)
        out.push_back(bars[i].delay);
    return out;
}

inline std::vector<std::int64_t> barDelays(const std::vector<BarHeard>& bars)
{
    std::vector<std::int64_t> out;
    for (const auto& b : bars)
        out.push_back(b.delay);
    return out;
}

} // namespace lw::test
