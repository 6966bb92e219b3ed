#pragma once

#include "audio/mix/MixFile.h"

#include <filesystem>
#include <sys/types.h>

namespace lw::bench {

// What a listener of the PulseAudio null sink hears: `parec` recording the
// sink's monitor into a raw file (16-bit stereo at 48 kHz) while this object
// lives. The server must already run (scripts/timing-bench.sh starts it).
class MonitorRecorder {
public:
    static constexpr int kRate = 48000;

    // Main thread. Starts parec and waits until it writes; ok() says whether
    // it did.
    explicit MonitorRecorder(std::filesystem::path file);
    // Main thread: stops parec (if still running) and reaps it.
    ~MonitorRecorder();

    MonitorRecorder(const MonitorRecorder&) = delete;
    MonitorRecorder& operator=(const MonitorRecorder&) = delete;

    bool ok() const { return ok_; }
    // Main thread: stops the recording; the file is then complete.
    void stop();

private:
    std::filesystem::path file_;
    pid_t pid_ = -1;
    bool ok_ = false;
};

// A raw interleaved 16-bit little-endian stereo file as a mix.
audio::mix::Mix readS16Mix(const std::filesystem::path& file, int sampleRate);

} // namespace lw::bench
