#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace lw::audio {

// A recording decoded in full, at the output stream's rate: what the audio
// callback plays from memory, so that it never waits on a file.
struct DecodedAudio {
    int sampleRate = 0;
    std::vector<float> stereo; // interleaved L,R
    std::size_t frames() const { return stereo.size() / 2; }
};

struct DecodeResult {
    std::shared_ptr<const DecodedAudio> audio;
    std::string problem; // empty when audio is set
};

// [any] Except the audio callback. Reads a regular file only (a FIFO,
// a device or a directory is refused without blocking), decodes all of it
// and resamples it to `targetSampleRate` as stereo: mono goes to both
// sides, channels beyond the second are left out.
DecodeResult decodeAudioFile(const std::filesystem::path& file, int targetSampleRate);

} // namespace lw::audio
