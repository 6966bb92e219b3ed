#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

namespace lw::audio::mix {

// What the device wrote, as SDL's disk driver writes it: raw interleaved
// stereo 32-bit float frames, no header.
struct Mix {
    int sampleRate = 0;
    std::vector<float> left;
    std::vector<float> right;

    std::size_t frames() const { return left.size(); }
    // The frame at `seconds` from the start (by the nominal rate).
    std::size_t frameAt(double seconds) const;
};

// Reads the whole file; empty when it is missing.
Mix readMix(const std::filesystem::path& file, int sampleRate);

} // namespace lw::audio::mix
