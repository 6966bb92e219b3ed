#pragma once

#include "SectionRun.h"
#include "audio/mix/MixFile.h"

#include <cmath>
#include <cstddef>
#include <string>

namespace lw::bench {

// The medium steady slow-down's note calls as the routine makes them, on a
// clock that jumps to each due time: the same strikes as a real run of at
// least `minSeconds` and `minStrikes`, made in no time.
SectionRun scheduleMediumSlowDown(double minSeconds, std::size_t minStrikes);

// A run's calls rendered by FluidSynth alone, each given to the synth at
// exactly its due frame. FluidSynth starts a note only at the start of one
// of its 64-frame blocks (the next one after the call), so each call sounds
// at its block: placedFrameOf says where.
struct ExactRender {
    static constexpr double kLeadSeconds = 0.5; // silence before the first call
    static constexpr int kSynthBlock = 64;      // FluidSynth's own block, in frames of its rate

    audio::mix::Mix mix;
    double firstDueMicros = 0;
    int oversampling = 1;

    // The frame of the render at which a call due at `dueMicros` was made.
    double frameOf(double dueMicros) const
    {
        return std::round(mix.sampleRate * oversampling * (kLeadSeconds + (dueMicros - firstDueMicros) * 1e-6)) /
            oversampling;
    }
    // The frame at which it sounds: the synth's next block.
    double placedFrameOf(double dueMicros) const
    {
        const double synthFrame = std::round(mix.sampleRate * oversampling *
                                             (kLeadSeconds + (dueMicros - firstDueMicros) * 1e-6));
        return std::ceil(synthFrame / kSynthBlock) * kSynthBlock / oversampling;
    }
};

// Renders with the piano's soundfont (LOOPWRIGHT_SOUNDFONT, else FluidR3)
// and gain, at `oversampling` times the rate and filtered down as the engine
// does it, or straight at the rate. Empty, with `problem` set, when no
// soundfont loads.
ExactRender renderExactly(const SectionRun& run, int sampleRate, int oversampling, double gain,
                          std::string& problem);

} // namespace lw::bench
