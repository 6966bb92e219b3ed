#pragma once

#include "audio/BlockTimeLine.h"
#include "audio/NoteEvent.h"
#include "audio/NoteQueue.h"
#include "audio/NoteTiming.h"

#include <algorithm>
#include <cmath>

namespace lw::audio {

// [piano] (or a render's thread): renders one block in slices split at the frame offset
// of each note event that falls in it, so that every note starts where its
// time says and not at a block boundary.
//
// An event whose place has already passed is applied at the start of the
// block (and counted as late); an event whose place lies beyond the block
// stays queued for a later one.
//
// A synthesiser may start notes only on a grid of its own: FluidSynth applies
// a call at the start of its next 64-frame control block, however finely its
// rendering is sliced. Applied at its own frame, a note would then sound up
// to a whole control block late. The scheduler knows the grid (it renders
// every frame the synthesiser makes) and applies each event within the
// control block before the grid line nearest its frame, so that it starts on
// that line: at most half a control block early or late, not a whole one late.
class NoteScheduler {
public:
    // Where the synthesiser can start a note: every `controlFrames` of its
    // own frames, `synthFramesPerFrame` of which make one output frame.
    struct ControlGrid {
        int synthFramesPerFrame = 1;
        int controlFrames = 1;
        // No grid: every output frame is a place of its own.
        static constexpr ControlGrid none() { return {1, 1}; }
    };
    // FluidSynth's control block, in its own frames.
    static constexpr int kFluidControlFrames = 64;

    // [main]
    NoteScheduler(NoteQueue& queue, NoteTiming timing, double latencyFrames, ControlGrid grid) noexcept
        : queue_(queue)
        , timing_(timing)
        , latencyFrames_(latencyFrames)
        , grid_(grid)
    {
    }

    struct Block {
        int applied = 0; // events applied in this block
        int late = 0;    // strikes of which were due before it began
    };

    // [piano] `clock` must have been told of this block already.
    // Calls render(firstFrame, frameCount) for each slice and apply(event)
    // between slices, in stream order, covering the block's frames exactly.
    // `clock` says where a due time falls, framesFromBlockStart(dueNanos):
    // the stream's time on the piano's thread, an exact line in a render.
    template <class Timeline, class RenderSlice, class ApplyEvent>
    Block runBlock(const Timeline& clock, int frames, RenderSlice&& render, ApplyEvent&& apply) noexcept
    {
        Block block;
        int done = 0;
        while (const NoteEvent* event = queue_.front()) {
            const Place place = placeOf(*event, clock, done);
            if (place.frame >= frames)
                break; // due in a later block; the queue is in time order
            if (place.frame > done) {
                render(done, place.frame - done);
                done = place.frame;
            }
            apply(*event);
            queue_.pop();
            ++block.applied;
            // Strikes only: a release a little late (a stop's sweep that a
            // render overtook) is not heard as time.
            block.late += place.late && event->velocity > 0 ? 1 : 0;
        }
        if (done < frames)
            render(done, frames - done);
        framesBefore_ += frames;
        return block;
    }

    // [piano] `frames` of the stream pass unrendered (the
    // synthesiser is not run for them). A whole number of control blocks
    // keeps the synthesiser's grid where the scheduler has it.
    void skip(std::int64_t frames) noexcept { framesBefore_ += frames; }

    // [piano] The stream frame the next block begins on.
    std::int64_t framesBefore() const noexcept { return framesBefore_; }

private:
    struct Place {
        int frame;
        bool late;
    };

    template <class Timeline>
    Place placeOf(const NoteEvent& event, const Timeline& clock, int done) const noexcept
    {
        if (timing_ == NoteTiming::BlockStart)
            return {done, false};
        // Bounded so that the rounding fits: an event a day away is as late
        // (or as early) as one a few seconds away.
        const double exact =
            std::clamp(clock.framesFromBlockStart(event.dueNanos) + latencyFrames_, -kFarFrames, kFarFrames);
        // In the synthesiser's frames from the start of the stream: the grid
        // line nearest the event, and the output frame at which applying it
        // makes it start on that line (just after the line before).
        const std::int64_t perFrame = grid_.synthFramesPerFrame;
        const std::int64_t control = grid_.controlFrames;
        const double synthFrame = static_cast<double>(perFrame) * (static_cast<double>(framesBefore_) + exact);
        const std::int64_t line = std::llround(synthFrame / static_cast<double>(control)) * control;
        const auto frame = static_cast<int>((line - control + perFrame) / perFrame - framesBefore_);
        // Events come in time order, so only the first of a block can be
        // behind `done`; it is late only when its grid line has passed.
        if (frame < done)
            return {done, perFrame * (framesBefore_ + done) > line};
        return {frame, false};
    }

    static constexpr double kFarFrames = 1e9;

    NoteQueue& queue_;
    NoteTiming timing_;
    double latencyFrames_;
    ControlGrid grid_;
    std::int64_t framesBefore_ = 0; // output frames rendered before the current block
};

} // namespace lw::audio
