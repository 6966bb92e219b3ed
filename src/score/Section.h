#pragma once

#include <array>
#include <cstdint>

namespace lw {

// The four chords of the section, in the order they are played.
enum class ChordGroup { D, F, BFlat, A };

// One chord group's bar pattern, as MIDI note numbers.
struct BarPattern {
    std::int64_t bassLower; // bass pair: an octave apart
    std::int64_t bassUpper;
    std::int64_t leftLower; // left-hand pair: two octaves above the bass pair
    std::int64_t leftUpper;
    std::int64_t dyadLower;                // right hand: the same lower note at every step...
    std::array<std::int64_t, 7> dyadUpper; // ...under a moving upper note, steps 1 to 7
};

const BarPattern& barPattern(ChordGroup group);

// Each chord group's bar twice: D, D, F, F, B-flat, B-flat, A, A.
inline constexpr std::array<ChordGroup, 8> kSectionBars{
    ChordGroup::D,     ChordGroup::D,     ChordGroup::F, ChordGroup::F,
    ChordGroup::BFlat, ChordGroup::BFlat, ChordGroup::A, ChordGroup::A,
};

inline constexpr int kStepsPerBar = 8;

// Which layers a bar sounds, and how its bass pair is let go.
enum class Voicing {
    WithoutBassPair,
    WithBassPair,         // bass pair released lower note first
    WithBassPairBarByBar, // as WithBassPair, but the F bars release it upper note first
};

} // namespace lw
