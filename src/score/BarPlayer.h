#pragma once

#include "score/Section.h"

#include <cstdint>
#include <functional>

namespace lw {

class Performer;

// Plays one bar: the held pairs and the first dyad struck together, seven
// dyad steps and a rest step of `delay` microseconds each, then the held
// pairs released. `bassVelocity` is used only by the voicings with the bass
// pair: the lower bass note sounds at bassVelocity - 10, the upper at
// bassVelocity. Both values hold for the whole bar.
void playBar(Performer& performer, ChordGroup group, Voicing voicing, std::int64_t bassVelocity, std::int64_t delay);

// What one bar is played at; a process decides it just before the bar.
struct BarSettings {
    std::int64_t delay;
    std::int64_t bassVelocity; // ignored without the bass pair
};

// The places where a process acts during a repeat.
struct RepeatActions {
    // Just before each bar; returns the bar's delay and bass velocity.
    std::function<BarSettings(ChordGroup group, int barIndex)> beforeBar;
    // After the bar's last release, before the bar's yield point. Optional.
    std::function<void(ChordGroup group, int barIndex)> afterBar;
    // After the eighth bar's yield point, before the repeat's. Optional.
    std::function<void()> afterRepeat;
};

// Plays the eight bars D, D, F, F, B-flat, B-flat, A, A once, with a yield
// point after every bar and one after the repeat.
void playRepeat(Performer& performer, Voicing voicing, const RepeatActions& actions);

} // namespace lw
