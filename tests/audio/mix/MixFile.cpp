/*
 * Reads raw interleaved stereo float frames two samples at a time into separate channels. A
 * trailing partial frame, or a file that cannot be opened, simply ends the loop.
 */
#include "audio/mix/MixFile.h"

#include <fstream>

namespace lw::audio::mix {

std::size_t Mix::frameAt(double seconds) const
{
    return static_cast<std::size_t>(seconds * sampleRate);
}

Mix readMix(const std::filesystem::path& file, int sampleRate)
{
    Mix mix;
    mix.sampleRate = sampleRate;
    std::ifstream in(file, std::ios::binary);
    float frame[2];
    while (in.read(reinterpret_cast<char*>(frame), sizeof frame)) {
        mix.left.push_back(frame[0]);
        mix.right.push_back(frame[1]);
    }
    return mix;
}

} // namespace lw::audio::mix
