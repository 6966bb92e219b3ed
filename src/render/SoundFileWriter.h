#pragma once

#include "render/OutputFile.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace lw::render {

// The sound file types a render writes, chosen by the name's extension:
// .wav (24-bit PCM), .flac (24-bit) or .ogg (Vorbis). Any thread.
bool isSoundFileName(const std::filesystem::path& name);

// Any thread. The libsndfile format for `frames` stereo frames under `name`
// (0 for an unknown extension). A .wav whose data would pass the 4 GB that
// a RIFF header can count (about 4 hours at 48 kHz) is written as RF64, the
// same WAV with 64-bit sizes; below that, as a plain WAV that every reader
// knows. FLAC counts 2^36 frames and Ogg has no limit: neither is reached
// within the longest render (Performance.h).
int soundFileFormat(const std::filesystem::path& name, std::int64_t frames);

// Writes interleaved stereo float frames with libsndfile into an OutputFile
// (a temporary file beside the target, renamed at the end), through the
// program's own reads and writes of its descriptor, so that a failed write
// is told by the system's own reason ("No space left on device") whatever
// the format's encoder makes of it. Used on one thread.
class SoundFileWriter {
public:
    // `output` outlives the writer. `mostFrames`: at most how many frames
    // will be written (it chooses RF64 over WAV).
    SoundFileWriter(OutputFile& output, int sampleRate, std::int64_t mostFrames);
    ~SoundFileWriter();

    SoundFileWriter(const SoundFileWriter&) = delete;
    SoundFileWriter& operator=(const SoundFileWriter&) = delete;

    // False, with problem(), when the file could not be opened or written.
    bool ok() const { return problem_.empty(); }
    const std::string& problem() const { return problem_; }

    bool write(const float* interleaved, std::int64_t frames);
    // Finishes the file and puts it in place under the target's name.
    bool commit();

    struct Handle;

private:
    // The message for a failed step: the system's reason when a write of
    // ours failed, else libsndfile's.
    void fail(const std::string& doing, const std::string& libraryReason);

    OutputFile& output_;
    std::unique_ptr<Handle> handle_;
    std::string problem_;
};

} // namespace lw::render
