#pragma once

#include "audio/NoteEvent.h"
#include "audio/NoteQueue.h"
#include "audio/NoteTiming.h"
#include "audio/StreamClock.h"

#include <algorithm>
#include <cmath>

namespace lw::audio {

// Audio callback side: renders one block in slices split at the frame offset
// of each note event that falls in it, so that every note starts where its
// time says and not at a block boundary.
//
// An event whose place has already passed is applied at the start of the
// block (and counted as late); an event whose place lies beyond the block
// stays queued for a later one.
class NoteScheduler {
public:
    // Main thread.
    NoteScheduler(NoteQueue& queue, NoteTiming timing, double latencyFrames) noexcept
        : queue_(queue)
        , timing_(timing)
        , latencyFrames_(latencyFrames)
    {
    }

    struct Block {
        int applied = 0; // events applied in this block
        int late = 0;    // of which were due before it began
    };

    // Audio callback. `clock` must have been told of this block already.
    // Calls render(firstFrame, frameCount) for each slice and apply(event)
    // between slices, in stream order, covering the block's frames exactly.
    // `clock` is a StreamClock for a device; an offline render gives any
    // type with the same framesFromBlockStart(dueNanos).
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
            block.late += place.late ? 1 : 0;
        }
        if (done < frames)
            render(done, frames - done);
        return block;
    }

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
        // Bounded so that the rounding fits an int: an event a day away is
        // as late (or as early) as one a few seconds away.
        const double exact = clock.framesFromBlockStart(event.dueNanos) + latencyFrames_;
        const int frame = static_cast<int>(std::lround(std::clamp(exact, -kFarFrames, kFarFrames)));
        // Events come in time order, so only the first of a block can be
        // behind `done`, and only when it is due before the block began.
        if (frame < done)
            return {done, frame < 0};
        return {frame, false};
    }

    static constexpr double kFarFrames = 1e9;

    NoteQueue& queue_;
    NoteTiming timing_;
    double latencyFrames_;
};

} // namespace lw::audio
