#include "audio/LatencyBudget.h"

#include <algorithm>
#include <cmath>

namespace lw::audio {

namespace {

// The piano rendered ahead of the callback: at least the next block and one
// for the piano's thread to wake, at least this long (two blocks of 512
// frames were not enough after a stall of 39 ms under load), and at least
// the server's buffer: a server refills its buffer in bursts of callbacks
// that the piano's thread must not fall behind (with a 100 ms buffer and
// 43 ms rendered ahead the piano was short in 114 blocks under load).
constexpr int kLeastRenderAheadBlocks = 2;
constexpr double kLeastRenderAheadSeconds = 0.040;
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
    const int renderAheadBlocks =
        std::max(kLeastRenderAheadBlocks,
                 static_cast<int>(std::ceil(std::max(kLeastRenderAheadSeconds, b.serverBufferMs * 1e-3) / b.blockSeconds)));
    b.renderAheadFrames = renderAheadBlocks * options.blockFrames;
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
