#include "score/Section.h"

namespace lw {

namespace {

// MIDI numbers, 60 = C4. Dyad upper notes climb and fall through F4 G4 A4
// (with B-flat 4 in the B-flat bar and E4 in the A bar).
constexpr std::array<BarPattern, 4> kPatterns{{
    /* D      */ {14, 26, 38, 50, 62, {65, 67, 69, 67, 65, 67, 69}},
    /* F      */ {17, 29, 41, 53, 60, {65, 67, 69, 67, 65, 67, 69}},
    /* B-flat */ {10, 22, 34, 46, 62, {65, 67, 69, 70, 69, 67, 70}},
    /* A      */ {21, 33, 45, 57, 60, {64, 65, 67, 69, 67, 65, 69}},
}};

} // namespace

const BarPattern& barPattern(ChordGroup group)
{
    return kPatterns[static_cast<std::size_t>(group)];
}

} // namespace lw
