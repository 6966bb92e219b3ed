#pragma once

#include "render/OutputFile.h"

#include <filesystem>
#include <memory>
#include <string>

namespace lw::render {

// The sound file types a render writes, chosen by the name's extension:
// .wav (24-bit PCM), .flac (24-bit) or .ogg (Vorbis). Any thread.
bool isSoundFileName(const std::filesystem::path& name);

// Writes interleaved stereo float frames with libsndfile into an OutputFile
// (a temporary file beside the target, renamed at the end). Used on one
// thread.
class SoundFileWriter {
public:
    SoundFileWriter(const std::filesystem::path& target, int sampleRate);
    ~SoundFileWriter();

    SoundFileWriter(const SoundFileWriter&) = delete;
    SoundFileWriter& operator=(const SoundFileWriter&) = delete;

    // False, with problem(), when the file could not be opened or written.
    bool ok() const { return problem_.empty(); }
    const std::string& problem() const { return problem_; }

    bool write(const float* interleaved, std::int64_t frames);
    // Finishes the file and puts it in place under the target's name.
    bool commit();

private:
    struct Handle;
    OutputFile output_;
    std::unique_ptr<Handle> handle_;
    std::string problem_;
};

} // namespace lw::render
