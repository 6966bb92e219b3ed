#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace lw::audio {

// The program's one output device, opened through SDL: interleaved stereo
// float in blocks of a fixed size, filled by our own callback. SDL's audio
// is per process, so there is one of these at a time.
//
// The callback's thread asks for real-time scheduling (SCHED_RR, through
// rtkit or directly where RLIMIT_RTPRIO or privilege allows); where the
// system does not grant it, it runs as an ordinary thread at the highest
// priority allowed, as SDL's audio thread always did.
class AudioDevice {
public:
    // [callback] Fill (overwrite) `frames` interleaved stereo frames.
    using Render = void (*)(void* user, float* stream, int frames) noexcept;

    // [main] Opens the device paused: nothing is rendered until start(),
    // asking a sound server to buffer `serverBufferMs` (unless the
    // environment says otherwise and the buffer was not `chosen`). On
    // failure the device stays closed and problem() says why and what to do.
    AudioDevice(int sampleRate, int blockFrames, int serverBufferMs, bool chosen, Render render, void* user);
    // [main] Closes the device (its callback has returned for good
    // when this returns) and SDL's audio.
    ~AudioDevice();

    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    // [main], once, when everything the callback uses is ready. Waits
    // for the first block (briefly, and bounded), then asks for real-time
    // scheduling for the callback's thread.
    void start();

    // [main]
    bool isOpen() const { return device_ != 0; }
    const std::string& problem() const { return problem_; }
    // [main] Frames per second and frames per callback of the opened stream.
    int sampleRate() const { return sampleRate_; }
    int blockFrames() const { return blockFrames_; }
    // [main] Whether the callback's thread runs under a real-time
    // policy (SCHED_RR or SCHED_FIFO); false until the first block.
    bool realtime() const;

private:
    static void callback(void* self, std::uint8_t* stream, int bytes) noexcept;
    void askForRealtime();
    void fail(const std::string& what);

    Render render_;
    void* user_;
    bool sdlAudioStarted_ = false;
    bool ownsProcessDevice_ = false;
    bool abandoned_ = false; // the open never completed
    std::uint32_t device_ = 0;
    int sampleRate_ = 0;
    int blockFrames_ = 0;
    std::string problem_;
    // The callback's thread, as pthread_t, once it has run.
    std::atomic<unsigned long> callbackThread_{0};
    std::atomic<int> callbackTid_{0};
    std::atomic<bool> callbackSeen_{false};
};

} // namespace lw::audio
