#pragma once

#include "audio/HalfbandDecimator.h"
#include "audio/NoteQueue.h"
#include "audio/NoteScheduler.h"
#include "audio/PianoSynth.h"
#include "audio/SynthSlices.h"
#include "render/Performance.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace lw::render {

// The piano of a render: the program's own synthesiser and note placement
// (the synth rendered in slices split at each note's frame, at twice the
// rate and filtered down when oversampling), driven by an exact time line
// instead of a device's clock: a call due at t microseconds sounds at frame
// t * rate / 1e6 of the output, with no latency. The filter's own delay is
// taken off at the start, so that frame 0 of the output is time 0.
// Used on one thread.
class OfflinePiano {
public:
    // `calls` outlives the piano. `oversampling` is 1 or 2 (2 only where
    // twice the rate stays within the synthesiser's 96 kHz).
    OfflinePiano(const std::vector<NoteCall>& calls, int sampleRate, int oversampling,
                 const std::vector<std::filesystem::path>& soundfonts, double gain);

    bool loaded() const { return synth_.loaded(); }
    const std::string& problem() const { return synth_.problem(); }
    // When the soundfont the user named did not load and another did: what
    // happened and which one plays; empty otherwise.
    const std::string& notice() const { return synth_.notice(); }
    int oversampling() const { return slices_.oversampling(); }

    // Adds the next `frames` frames (at most kBlockFrames) of the piano into
    // the interleaved stereo `mix`.
    void addTo(float* mix, int frames);

    static constexpr int kBlockFrames = 512;

private:
    // Where a due time falls, in frames from the start of the block being
    // rendered.
    struct ExactTimeline {
        double sampleRate;
        std::int64_t blockStartFrame;
        double framesFromBlockStart(std::int64_t dueNanos) const noexcept
        {
            return static_cast<double>(dueNanos) * sampleRate / 1e9 - static_cast<double>(blockStartFrame);
        }
    };

    void renderBlock(float* mix, int frames);
    void queueAhead();

    const std::vector<NoteCall>& calls_;
    std::size_t nextCall_ = 0;
    int sampleRate_;
    audio::PianoSynth synth_;
    audio::NoteQueue queue_;
    audio::NoteScheduler scheduler_;
    audio::SynthSlices slices_;
    std::int64_t timelineFrame_ = 0;
};

} // namespace lw::render
