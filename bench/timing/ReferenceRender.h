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

// A run's calls rendered by FluidSynth alone, each at its due frame as the
// engine places it: FluidSynth starts a note only at the start of one of its
// 64-frame blocks, so each call is given to the synth so that it starts on
// the block boundary nearest its frame: placedFrameOf says where.
//
// That grid is counted from the synth's first frame. A reference whose first
// call lies as far into its run as the engine's did (`leadSeconds`) puts
// every note on the very frame the engine put it on, so the notes still
// ringing under a strike ring as they do in the capture. With any other lead
// they stand up to a block apart, which above the finder's 1.5 kHz is a
// period or more: the strike lines up worse, and one muddied enough was
// taken for a neighbour.
struct ExactRender {
    static constexpr double kLeadSeconds = 0.5; // silence before the first call, unless told
    static constexpr int kSynthBlock = 64;      // FluidSynth's own block, in frames of its rate

    audio::mix::Mix mix;
    double firstDueMicros = 0;
    int oversampling = 1;
    double leadSeconds = kLeadSeconds;

    // The frame of the render at which a call due at `dueMicros` was made.
    double frameOf(double dueMicros) const
    {
        return std::round(mix.sampleRate * oversampling * (leadSeconds + (dueMicros - firstDueMicros) * 1e-6)) /
               oversampling;
    }
    // The frame at which it sounds: the synth's block boundary nearest it.
    double placedFrameOf(double dueMicros) const
    {
        const double synthFrame = mix.sampleRate * oversampling * (leadSeconds + (dueMicros - firstDueMicros) * 1e-6);
        return std::round(synthFrame / kSynthBlock) * kSynthBlock / oversampling;
    }
};

// Renders with the piano's soundfont (LOOPWRIGHT_SOUNDFONT, else FluidR3)
// and gain, at `oversampling` times the rate and filtered down as the engine
// does it, or straight at the rate, with the first call `leadSeconds` into
// the synth's run. Empty, with `problem` set, when no soundfont loads.
ExactRender renderExactly(const SectionRun& run, int sampleRate, int oversampling, double gain, double leadSeconds,
                          std::string& problem);

} // namespace lw::bench
