#pragma once

#include "audio/NoteQueue.h"
#include "audio/NoteScheduler.h"
#include "audio/NoteTiming.h"
#include "audio/SynthSlices.h"

#include <semaphore.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>

namespace lw::audio {

class PianoRing;
class PianoSynth;
class StreamTime;

// The piano, rendered ahead of the audio callback on a thread of its own and
// handed over in a ring. The callback then only copies: the synthesiser's
// render may allocate (Debian's FluidSynth renders through an OpenMP region,
// and its runtime makes and frees a team for it on every call) and may take
// longer on one call than on another, and the callback must do neither.
//
// How far ahead: a fixed few blocks past what the callback has taken
// (LatencyBudget::renderAheadFrames), never more. What is rendered cannot be
// taken back, and a stop must be heard at once, so the render keeps short;
// the music's calls come a whole lookahead before they are due, so they are
// queued long before the render reaches them, and a call that comes after
// the render passed its place is placed at the first frame not yet rendered
// and counted late. The render never waits for the music: a gap would be
// worse than a late note.
class PianoAhead {
public:
    // [main] Everything given outlives this. Notes are due on `time` (whose
    // frameOf places them), `placementSeconds` after their due time; the
    // render keeps `renderAheadFrames` ahead of what the callback took.
    PianoAhead(PianoSynth& synth, NoteQueue& queue, const StreamTime& time, PianoRing& ring, int sampleRate,
               NoteTiming timing, double placementSeconds, int renderAheadFrames);
    // [main] Stops the thread.
    ~PianoAhead();

    PianoAhead(const PianoAhead&) = delete;
    PianoAhead& operator=(const PianoAhead&) = delete;

    // [main] Starts the piano's thread (a real-time one where the system
    // allows), which renders whenever woken and at least every 10 ms. False
    // when the system would start no thread, or no semaphore.
    bool start();
    // [main] Stops and joins it. Nothing is rendered afterwards.
    void stop();

    // [callback] The ring has been taken from; render more now. No lock, no
    // allocation.
    void wake() noexcept;

    // [piano] (or, with no thread started, a test's): renders up to the
    // render-ahead past what the callback took.
    void renderAhead() noexcept;

    // [any] Notes placed after their place (their call came after the
    // render had passed it).
    std::uint64_t notesLate() const noexcept { return late_.load(std::memory_order_relaxed); }

    static constexpr int kChunkFrames = 256;

private:
    // Where a due time falls, in frames from the first frame of the chunk
    // being rendered.
    struct ChunkTimeline {
        const StreamTime& time;
        std::int64_t firstFrame;
        double framesFromBlockStart(std::int64_t dueNanos) const noexcept;
    };

    void run() noexcept;
    void renderChunk(int frames) noexcept;

    PianoSynth& synth_;
    const StreamTime& time_;
    PianoRing& ring_;
    std::int64_t renderAheadFrames_;
    NoteScheduler scheduler_;
    SynthSlices slices_;
    std::int64_t gridFrames_; // the synthesiser's control block, in stream frames
    std::array<float, 2 * kChunkFrames> chunk_{};
    std::atomic<std::uint64_t> late_{0};

    sem_t wakeUp_;
    bool semaphoreMade_ = false;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

} // namespace lw::audio
