#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace lw::audio {

// One soundfont that was tried for the piano and why it was not taken.
struct SoundfontTried {
    std::filesystem::path path;
    std::string outcome; // e.g. "not found"
};

// Any thread. The message for when no soundfont loaded: names every path
// tried and what to install, so that a user who sees it can act on it.
std::string noSoundfontMessage(const std::vector<SoundfontTried>& tried);

} // namespace lw::audio
