#include "audio/LatencyBudget.h"

#include <algorithm>
#include <cmath>

namespace lw::audio {

namespace {

// The piano rendered ahead of the callback: the next block and one for the
// piano's thread to wake. A server refills its buffer in bursts of callbacks,
// and after a stall of the machine the callbacks come back to back: there
// the callback waits (briefly, bounded) for the piano's thread, which renders
// many times faster than real time, instead of the piano being rendered a
// whole server buffer ahead, which a stop would have to wait out.
constexpr int kLeastRenderAheadBlocks = 2;
// How long the callback may wait for a block of the piano: a share of the
// block, so that the server's buffer still covers a wait that ends unmet.
constexpr double kPianoWaitBlocks = 0.5;
// A call due now lands beyond what is rendered by the block the callback
// may be into already, and one more for the callback running ahead of the
// line through its blocks' times (its start times jitter): otherwise a
// start's first chord would find its place rendered.
constexpr int kPlacementBlocksBeyondRender = 2;
// Frames the piano's thread renders at a time (PianoAhead's chunk).
constexpr int kRingSpareFrames = 256;
// JACK: the period being processed, and one more for the callback's jitter.
constexpr double kMidiPlacementPeriods = 2.0;

} // namespace

LatencyBudget LatencyBudget::of(const LatencyOptions& options) noexcept
{
    LatencyBudget b;
    b.options = options;
    const double rate = options.sampleRate;
    b.blockSeconds = options.blockFrames / rate;
    b.serverBufferMs = static_cast<int>(std::lround(std::max(options.latencyMs, 1.0)));
    b.renderAheadFrames = kLeastRenderAheadBlocks * options.blockFrames;
    b.pianoWaitSeconds = kPianoWaitBlocks * b.blockSeconds;
    b.placementSeconds = b.renderAheadFrames / rate + kPlacementBlocksBeyondRender * b.blockSeconds;
    b.lookaheadSeconds = std::max(options.lookaheadMs * 1e-3, b.serverBufferMs * 1e-3 + b.placementSeconds);
    b.pianoRingFrames = b.renderAheadFrames + options.blockFrames + kRingSpareFrames;
    b.lineTuning = BlockTimeLine::tuningFor(b.lookaheadSeconds - b.placementSeconds + b.blockSeconds, b.blockSeconds);
    return b;
}

double LatencyBudget::midiPlacementSeconds(double periodSeconds) noexcept
{
    return kMidiPlacementPeriods * periodSeconds;
}

BlockTimeLine::Tuning LatencyBudget::midiLineTuning(double lookaheadSeconds, double periodSeconds) noexcept
{
    return BlockTimeLine::tuningFor(lookaheadSeconds, periodSeconds);
}

} // namespace lw::audio
