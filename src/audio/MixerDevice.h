#pragma once

#include <cstdint>
#include <string>

namespace lw::audio {

// The program's one output device, opened through SDL's mixer: stereo float
// samples in small blocks. The mixer plays the recording; the post-mix hook
// adds the piano into the same stream. SDL and its mixer are per process, so
// there is one of these at a time.
class MixerDevice {
public:
    // Called on the audio thread for every block, after the mixer has mixed
    // the recording into `stream` (interleaved stereo float).
    using PostMix = void (*)(void* user, std::uint8_t* stream, int bytes);

    // Main thread. Opens the device and registers `postMix` right away, so
    // that no block is mixed without it. On failure the device stays closed
    // and problem() says why and what to do.
    MixerDevice(int sampleRate, int blockFrames, PostMix postMix, void* user);
    // Main thread. Closes the device (its callback has returned for good
    // when this returns) and SDL's audio.
    ~MixerDevice();

    MixerDevice(const MixerDevice&) = delete;
    MixerDevice& operator=(const MixerDevice&) = delete;

    // Main thread.
    bool isOpen() const { return open_; }
    const std::string& problem() const { return problem_; }
    // Main thread: frames per second of the opened stream.
    int sampleRate() const { return sampleRate_; }

private:
    void fail(const std::string& what);

    bool sdlAudioStarted_ = false;
    bool open_ = false;
    int sampleRate_ = 0;
    std::string problem_;
};

} // namespace lw::audio
