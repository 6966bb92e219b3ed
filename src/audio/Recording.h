#pragma once

#include "audio/Sound.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

namespace lw::audio {

class Recording;

// The mixer's one music channel, shared by the engine and every recording
// opened through it. It knows which recording was last started on the
// channel and whether the device is still open, and its lock orders the
// recordings' calls: play and stop on the main thread, isPlaying on a process
// thread. The audio callback never takes that lock.
class RecordingDeck : public std::enable_shared_from_this<RecordingDeck> {
public:
    // Main thread. Without a device, recordings open but never play.
    explicit RecordingDeck(bool deviceOpen)
        : open_(deviceOpen)
    {
    }

    // Main thread. The sound of `file`, or nullptr when it cannot be read as
    // audio (missing, unreadable, not audio). Without a device the file is
    // only checked to be readable.
    std::shared_ptr<Sound> open(const std::filesystem::path& file);

    // Main thread, before the device closes: halts the music and frees every
    // recording's data. From then on every recording does nothing and
    // reports that it is not playing.
    void close() noexcept;

private:
    friend class Recording;

    std::mutex lock_;
    bool open_;
    const Recording* started_ = nullptr; // the recording last started on the channel
    std::vector<Recording*> recordings_; // alive and holding mixer data
};

} // namespace lw::audio
