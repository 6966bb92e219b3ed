#pragma once

#include "audio/SynthSlices.h"
#include "audio/NoteQueue.h"
#include "audio/NoteScheduler.h"
#include "audio/StreamClock.h"
#include "audio/StreamTime.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace lw::audio {

class PianoSynth;

// The audio callback's side of the piano: adds the synthesiser's output into
// the mix, with the queued note events applied at their own frames. The
// piano is rendered in slices split at each note's frame offset.
//
// FluidSynth applies calls only at the start of its 64-frame control blocks,
// so a slice boundary alone would still leave a note up to 64 synthesiser
// frames late. The synthesiser therefore runs at twice the device's rate
// (when that stays within FluidSynth's 96 kHz), which halves that step, and
// a half-band filter brings its output down to the device's rate.
class PianoRenderer {
public:
    // Main thread: how many synthesiser frames make one device frame.
    static int oversamplingFor(int sampleRate) noexcept;

    // Main thread. `synth` (running at sampleRate * oversamplingFor(sampleRate)),
    // `queue` and `time` outlive the renderer. Notes are due on `time`, and
    // sound `latencySeconds` after it; the device's blocks are about
    // `blockFrames` long.
    PianoRenderer(PianoSynth& synth, NoteQueue& queue, StreamTime& time, int sampleRate, int blockFrames,
                  NoteTiming timing, double latencySeconds);

    // Audio callback: adds the next `frames` frames of the piano into the
    // interleaved stereo `mix`. `nowNanos` is the steady clock at the start
    // of the callback.
    void addTo(float* mix, int frames, std::int64_t nowNanos) noexcept;

    // Any thread: notes applied later than their place (their time had
    // passed before the block that took them began).
    std::uint64_t notesLate() const noexcept { return late_.load(std::memory_order_relaxed); }
    // Any thread: once the stream's line holds, the furthest a block began
    // ahead of it (a device that fills its buffer in bursts), in seconds.
    // Notes are placed on time while this stays within their latency.
    double furthestAheadOfLineSeconds() const noexcept { return furthestAhead_.load(std::memory_order_relaxed); }
    // Any thread: how often the line stepped to follow a stream that stayed
    // outside its band.
    std::uint64_t lineSteps() const noexcept { return lineSteps_.load(std::memory_order_relaxed); }

private:
    PianoSynth& synth_;
    // When the stream's blocks begin: says when the music should wake.
    StreamClock clock_;
    // The stream's own time, which the notes are due on.
    StreamTime& time_;
    NoteScheduler scheduler_;
    SynthSlices slices_;
    std::atomic<std::uint64_t> late_{0};
    std::atomic<double> furthestAhead_{0};
    static_assert(std::atomic<double>::is_always_lock_free, "the callback must not take a lock to publish it");
    std::atomic<std::uint64_t> lineSteps_{0};
};

} // namespace lw::audio
