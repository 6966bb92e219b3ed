#pragma once

#include "audio/DecodedAudio.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

namespace lw::audio {

// An audio file opened for decoding: the regular file checked and its header
// read, the samples not yet. Opening is quick (a header), decoding is not,
// so the two may happen on different threads. Owns its file descriptor and
// libsndfile handle.
class AudioFileReader {
public:
    struct Opened;

    // [any] Except the audio callback. Null reader and a message when
    // the file is missing, not a regular file, unreadable or not audio.
    static Opened open(const std::filesystem::path& file);

    ~AudioFileReader();
    AudioFileReader(const AudioFileReader&) = delete;
    AudioFileReader& operator=(const AudioFileReader&) = delete;

    // The thread that holds the reader, once. Decodes every frame and
    // resamples to `targetSampleRate`, interleaved stereo. Gives up, with no
    // audio, as soon as `giveUp` (when given) turns true.
    DecodeResult decode(int targetSampleRate, const std::atomic<bool>* giveUp = nullptr);

private:
    struct Handles;
    explicit AudioFileReader(std::unique_ptr<Handles> handles);

    std::unique_ptr<Handles> handles_;
};

struct AudioFileReader::Opened {
    std::unique_ptr<AudioFileReader> reader;
    std::string problem; // empty when reader is set
};

} // namespace lw::audio
