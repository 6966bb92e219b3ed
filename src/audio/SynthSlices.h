#pragma once

#include "audio/HalfbandDecimator.h"

#include <array>

namespace lw::audio {

class PianoSynth;

// Adds the piano synthesiser's output into a mix at the mix's rate: rendered
// at `oversampling` times that rate into a scratch buffer of its own and, when
// oversampled, filtered back down. The live piano and the offline render
// share it, so both sound the same.
class SynthSlices {
public:
    static constexpr int kMaxOversampling = 2;

    // [any] How many synthesiser frames make one frame of a mix at
    // `sampleRate` for the live piano. FluidSynth applies calls only at the
    // start of its 64-frame control blocks, so the synthesiser runs at twice
    // the mix's rate where that stays within FluidSynth's 96 kHz, which
    // halves that step.
    static constexpr int oversamplingFor(int sampleRate) noexcept
    {
        constexpr int kSynthMaxRate = 96000; // FluidSynth 2.3's highest
        return sampleRate * kMaxOversampling <= kSynthMaxRate ? kMaxOversampling : 1;
    }

    // [main] (or the render's). `synth` outlives this; `oversampling`
    // is 1 or 2.
    SynthSlices(PianoSynth& synth, int oversampling);

    // [piano] Adds
    // the next `frames` frames into the interleaved stereo `out`. Float
    // samples: the sum is not clamped (the gain leaves headroom).
    void addTo(float* out, int frames) noexcept;

    int oversampling() const noexcept { return oversampling_; }

private:
    // Longer slices are rendered in parts of this many output frames.
    static constexpr int kScratchFrames = 512;

    PianoSynth& synth_;
    int oversampling_;
    HalfbandDecimator decimator_;
    std::array<float, 2 * kMaxOversampling * kScratchFrames> scratch_{};
};

} // namespace lw::audio
