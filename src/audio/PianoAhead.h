#pragma once

#include "audio/NoteScheduler.h"
#include "audio/NoteTiming.h"
#include "audio/SynthSlices.h"

#include <semaphore.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>

namespace lw {
class Clock;
}

namespace lw::audio {

class NoteQueue;
class PianoRing;
class PianoSynth;
class StreamTime;

// The piano, rendered ahead of the audio callback on a thread of its own and
// handed over in a ring. The callback then only copies: the synthesiser's
// render may allocate (Debian's FluidSynth renders through an OpenMP region,
// and its runtime makes and frees a team for it on every call) and may take
// longer on one call than on another, and the callback must do neither.
//
// How far ahead: every frame before the place of the earliest call still to
// come (its due time plus the notes' latency) can be rendered, since no note
// will ever be placed before it. Any call may come up to `lateCall` after
// its due time (the stop's sweep from the main thread, say), so at most the
// place of now less that is rendered. The ring then holds about the latency
// less that margin, which is what a sound server that takes its buffer in a
// burst can take at once without a gap. The thread that plays the music
// says what it waits for (StreamTime::musicWaitedForMicros): when it wakes
// later than the margin, the render waits for its calls, up to `lateWake`
// after their due time, and as long as the latency less `lateWake` stays
// rendered ahead of the callback; a gap would be worse than a late note. A
// call later than what was waited for is placed at the first frame not yet
// rendered, and counted late. For the same reason the render never keeps
// less than `alwaysAhead` ahead of the callback: when the device runs
// further ahead of the stream's line than the room allows, and stays there,
// the piano follows it, and calls due meanwhile come late instead of the
// piano falling silent.
class PianoAhead {
public:
    // How long after their due time notes sound, and how late calls may come.
    struct Room {
        double latencySeconds = 0;
        double lateCallSeconds = 0; // any call
        double lateWakeSeconds = 0; // the music's, after a wait on the stream's time
        double alwaysAheadSeconds = 0; // rendered ahead of the callback whatever comes late
    };

    // Main thread. Everything given outlives this. Notes are due on `time`
    // (whose frameOf places them); `now` is the clock that says how far the
    // music has got (the same stream time in the engine).
    PianoAhead(PianoSynth& synth, NoteQueue& queue, const StreamTime& time, Clock& now, PianoRing& ring,
               int sampleRate, NoteTiming timing, Room room);
    // Main thread: stops the thread.
    ~PianoAhead();

    PianoAhead(const PianoAhead&) = delete;
    PianoAhead& operator=(const PianoAhead&) = delete;

    // Main thread: starts the piano's thread (a real-time one where the
    // system allows), which renders whenever woken and at least every
    // 10 ms. False when the system would start no thread.
    bool start();
    // Main thread: stops and joins it. Nothing is rendered afterwards.
    void stop();

    // Audio callback: the ring has been taken from; render more now. No
    // lock, no allocation.
    void wake() noexcept;

    // The piano's thread (or, with no thread started, a test's): renders
    // as far as the notes are known and the ring has room.
    void renderAhead() noexcept;

    // Any thread: notes placed after their place (their call came later
    // than the margin, or the thread fell behind).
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
    // The first stream frame a call still to come may be placed on.
    double firstFrameStillOpen() noexcept;

    PianoSynth& synth_;
    const StreamTime& time_;
    Clock& now_;
    PianoRing& ring_;
    double latencyFrames_;
    double lateCallMicros_;
    double lateWakeMicros_;
    double leastAheadFrames_;  // kept rendered ahead while waiting for the music
    double alwaysAheadFrames_; // kept rendered ahead however late that makes calls
    NoteScheduler scheduler_;
    SynthSlices slices_;
    std::int64_t gridFrames_; // the synthesiser's control block, in stream frames
    std::array<float, 2 * kChunkFrames> chunk_{};
    std::atomic<std::uint64_t> late_{0};

    sem_t wakeUp_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

} // namespace lw::audio
