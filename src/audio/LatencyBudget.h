#pragma once

#include "audio/BlockTimeLine.h"

namespace lw::audio {

// What the user chooses about timing: the stream's rate and block, the sound
// server's buffer (--latency) and how far ahead of the clock the music runs.
struct LatencyOptions {
    int sampleRate = 48000;
    // The device's block: a press lands four blocks on (LatencyBudget's
    // placement), so a small block answers sooner; the callback costs
    // little, and the server's buffer, not the block, rides out a stall.
    int blockFrames = 256;
    // The sound server's buffer: the headroom against a machine that keeps
    // the callback from running. A press is heard after it. See
    // docs/timing.md for the runs.
    double latencyMs = 20.0;
    // How far ahead of its due time the music makes its calls: the room for
    // a music thread that wakes late and for a device that takes the
    // stream ahead in a burst (at least the server's buffer). Not heard.
    double lookaheadMs = 200.0;
    // The user chose the latency (--latency): it wins over
    // PULSE_LATENCY_MSEC, which otherwise wins over the program's own.
    bool latencyChosen = false;
};

// Every timing figure the program uses, derived in one place from the
// options. Nothing else holds a copy of these numbers.
struct LatencyBudget {
    LatencyOptions options;

    double blockSeconds = 0;
    // What the sound server is asked to buffer (PULSE_LATENCY_MSEC), whole ms.
    int serverBufferMs = 0;
    // The piano rendered ahead of the callback: two blocks. What is
    // rendered cannot be taken back, so this is kept short; a stop is heard
    // after it.
    int renderAheadFrames = 0;
    // How long the callback waits for the piano's thread when a block of
    // the piano is not ready (a burst of callbacks): half a block.
    double pianoWaitSeconds = 0;
    // A call due now on the stream's line is placed this long after it: what
    // is rendered ahead, the block the callback may be into already, and one
    // for the callback's lead on the line. The first note of a start is due
    // now: this is how soon a press is heard (the server's buffer on top).
    double placementSeconds = 0;
    // How far ahead of its due time the music makes each call: the option,
    // but never less than the server's buffer and the placement (a burst
    // of callbacks must find the notes already queued).
    double lookaheadSeconds = 0;
    // The piano's ring: what is rendered ahead, with room for a chunk more.
    int pianoRingFrames = 0;
    // The band around the line through the callbacks' times: the stream may
    // run ahead of it by what the lookahead leaves, and fall behind by the
    // lookahead, before the line steps after it.
    BlockTimeLine::Tuning lineTuning{};

    // [main]
    static LatencyBudget of(const LatencyOptions& options) noexcept;

    // [main] A JACK MIDI output with periods of `periodSeconds`: a message
    // due now goes out this long after (the period being processed and the
    // next one's jitter).
    static double midiPlacementSeconds(double periodSeconds) noexcept;
    // [main] The band of the line through a JACK server's periods.
    static BlockTimeLine::Tuning midiLineTuning(double lookaheadSeconds, double periodSeconds) noexcept;
};

} // namespace lw::audio
