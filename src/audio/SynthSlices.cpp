/*
 * Adds the synthesiser into the mix in parts of at most kScratchFrames output frames, rendering
 * each into scratch_ and adding it directly or, when oversampled, through the decimator.
 */
#include "audio/SynthSlices.h"

#include "audio/PianoSynth.h"

#include <algorithm>

namespace lw::audio {

// Clamping oversampling to 1..kMaxOversampling keeps each render within scratch_.
SynthSlices::SynthSlices(PianoSynth& synth, int oversampling)
    : synth_(synth)
    , oversampling_(std::clamp(oversampling, 1, kMaxOversampling))
    , decimator_(kMaxOversampling * kScratchFrames)
{
}

void SynthSlices::addTo(float* out, int frames) noexcept
{
    while (frames > 0) {
        const int part = std::min(frames, kScratchFrames);
        // At twice the rate a 512-frame part asks for 1024 stereo frames, which is exactly
        // scratch_'s 2048 floats.
        synth_.render(scratch_.data(), oversampling_ * part);
        if (oversampling_ == 1) {
            for (int i = 0; i < 2 * part; ++i)
                out[i] += scratch_[i];
        } else {
            decimator_.addTo(scratch_.data(), part, out);
        }
        out += 2 * part;
        frames -= part;
    }
}

} // namespace lw::audio
