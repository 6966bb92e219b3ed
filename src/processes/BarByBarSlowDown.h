#pragma once

namespace lw {

class Performer;
class RandomSource;

// The bar-by-bar slow-down: at the start of each repeat one draw (1 to 5) for
// each chord group; before each bar the delay grows by a quarter unless its
// group drew 5, and after each bar the bass velocity grows by 3 (held at 70
// at most before each bar). Neither is reset between repeats. The F bars
// release their bass pair upper note first. Returns only by ProcessStopped.
void playBarByBarSlowDown(Performer& performer, RandomSource& random);

} // namespace lw
