#pragma once

#include "Statistics.h"
#include "audio/mix/MixFile.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace lw::bench {

// When each frame of a capture reached the recorder at the latest, on the
// steady clock (nanoseconds): the lower convex hull of the times pieces
// arrived, against the frames in hand. A piece can reach the recorder late
// (the recorder or the reading thread ran late), never early, so the hull
// runs under every arrival and touches the promptest ones; between them it
// follows the sink's own steady clock.
class ArrivalClock {
public:
    ArrivalClock() = default;
    // `points`: (frames in hand, steady nanos), in arrival order.
    explicit ArrivalClock(const std::vector<std::pair<std::int64_t, std::int64_t>>& points, int rate);

    bool empty() const { return frames_.size() < 2; }
    double nanosAt(double frame) const;
    double frameAt(double nanos) const;
    // Frames a second of the steady clock, over the whole hull.
    double framesPerSecond() const;

private:
    std::vector<double> frames_, nanos_;
};

// The sound servers the benchmark plays through, each with a null sink that
// a recorder listens to.
enum class SoundServer { Pulse, PipeWire };
const char* nameOf(SoundServer server);

// What a listener of the server's null sink hears: the server's own
// recorder (parec on the sink's monitor, pw-record on the sink) writing
// 16-bit stereo at 48 kHz into a pipe that a thread of ours reads into
// `file`, noting when each piece arrived, while this object lives. The
// server must already run (scripts/timing-bench.sh starts it).
class SinkRecorder {
public:
    static constexpr int kRate = 48000;

    // Main thread. Starts the recorder and waits until it delivers; ok()
    // says whether it did.
    SinkRecorder(SoundServer server, std::filesystem::path file);
    // Main thread: stops the recorder (if still running) and reaps it.
    ~SinkRecorder();

    SinkRecorder(const SinkRecorder&) = delete;
    SinkRecorder& operator=(const SinkRecorder&) = delete;

    bool ok() const { return ok_; }
    // [any] Frames recorded so far.
    std::int64_t frames() const { return bytes_.load() / kFrameBytes; }
    // Main thread: stops the recording; the file is then complete.
    void stop();

    // Main thread, after stop(): when the server handed each frame to the
    // recorder (see ArrivalClock).
    ArrivalClock arrivals() const;

private:
    static constexpr std::int64_t kFrameBytes = 4;
    void read(int fd);

    std::filesystem::path file_;
    pid_t pid_ = -1;
    bool ok_ = false;
    std::thread reader_;
    std::atomic<std::int64_t> bytes_{0};
    mutable std::mutex arrivalsLock_;
    std::vector<std::pair<std::int64_t, std::int64_t>> arrivals_; // (frames in hand, steady nanos)
};

// A raw interleaved 16-bit little-endian stereo file as a mix.
audio::mix::Mix readS16Mix(const std::filesystem::path& file, int sampleRate);

// [any] The steady clock, in nanoseconds (the clock the arrivals are noted on).
std::int64_t steadyNowNanos();

} // namespace lw::bench
