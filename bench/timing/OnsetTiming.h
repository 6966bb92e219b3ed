#pragma once

#include "ReferenceRender.h"
#include "SectionRun.h"
#include "audio/mix/MixFile.h"

#include <cstddef>
#include <vector>

namespace lw::bench {

// Where one strike was heard in the captured stream.
struct HeardStrike {
    std::size_t strike = 0; // index into the run's strikes
    bool opensBar = false;
    double frame = 0;      // in the capture: where the exact render's strike lines up
    double match = 0;      // how well it lines up (a correlation coefficient)
    double residualMs = 0; // against the line fitted over the whole run
};

// A stretch of silence inside the music.
struct Gap {
    std::size_t firstFrame = 0;
    std::size_t frames = 0;
};

struct Timing {
    std::size_t strikesPlayed = 0;  // measurable: the last ones before the stop are left out
    std::vector<HeardStrike> heard; // each measurable strike found in the capture
    std::size_t unclear = 0;        // measurable strikes not found (drowned in a dropout, say)
    double offsetFrames = 0;        // frame = offset + rate * seconds of due time
    double rateHz = 0;
    std::vector<Gap> dropouts;
};

// Finds each strike of `run` in `capture` and measures it against its due
// time. Each strike is found by lining up the capture with `exact` (the same
// calls rendered at exactly their due frames): the 45 ms around the strike
// in the exact render (5 ms before it, 40 after), high-passed at 1.5 kHz so
// that the hammer's attack outweighs the low notes still ringing, is slid
// along the capture near where the strikes before it put it, and the best
// match (to a fraction of a frame) is where the strike sounded. Matching the
// whole stretch rather than a threshold on the attack makes every strike's
// point the same, whichever notes it strikes and whatever rings under it.
// One line (offset and rate) is then fitted from due times to those frames
// over the whole run, and each strike's distance from it is its residual.
// Silent gaps longer than `gapMs` between the first and the last sound are
// counted as dropouts.
Timing measureTiming(const audio::mix::Mix& capture, const SectionRun& run, const ExactRender& exact,
                     double gapMs = 3.0);

} // namespace lw::bench
