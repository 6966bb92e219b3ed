#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace lw {
struct ProcessEntry;
class RandomSource;
} // namespace lw

namespace lw::render {

// One note call of a performance, as the routine made it.
struct NoteCall {
    std::int64_t note;
    std::int64_t velocity; // 0 releases
    double dueMicros;      // musical time from the start of the performance

    bool operator==(const NoteCall&) const = default;
};

// How much to play. Neither: until the process ends by itself (the text
// process, when its recording is over).
struct PerformanceLength {
    std::optional<std::int64_t> repeats;
    std::optional<double> seconds;
};

// The longest performance a render or an export makes: 24 hours of music.
// Beyond it the steps of the slowing processes soon last hours each and the
// files pass what their formats hold (a WAV's 4 GB at 4 hours, the 4.5
// minutes of a MIDI delta time) or the disk; a day of music is more than any
// listener asked for. A longer request is refused before any work.
inline constexpr double kLongestPerformanceMicros = 24.0 * 3600.0 * 1e6;

// A process played once, from time 0, on a virtual clock.
struct Performance {
    // Every note call in the order made; the last 128 are the release of
    // every note at the end, as the stop button (or the text process
    // itself) makes it.
    std::vector<NoteCall> calls;
    // When each repeat ended (its 64th step), in order.
    std::vector<double> repeatEndsMicros;
    // The time of the final release.
    double endMicros = 0;
    // The process ended by itself (text: the recording was over).
    bool endedByItself = false;
    // The length asked for lies beyond the ceiling given to perform(): the
    // performance stops at the ceiling and is not the one asked for.
    bool beyondTheCeiling = false;
};

// The thread that renders. Plays the process's routine on a virtual clock:
// with `length.repeats`, up to the end of that repeat (its releases due
// then are kept, no note of the next repeat sounds); with `length.seconds`,
// up to that moment; then every note is released, as stop does. The text
// process asks whether its recording (`recordingMicros` long, starting with
// the performance) still plays, and ends by itself when it has ended. Never
// plays past `ceilingMicros`: a length that lies beyond it stops there, with
// beyondTheCeiling set, so that no request runs without end.
Performance perform(const ProcessEntry& process, const PerformanceLength& length, RandomSource& random,
                    double recordingMicros = 0.0, double ceilingMicros = kLongestPerformanceMicros);

} // namespace lw::render
