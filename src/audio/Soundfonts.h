#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace lw::audio {

// Soundfonts tried in order: $LOOPWRIGHT_SOUNDFONT (when set), Debian's FluidR3
// GM soundfont, then whatever GM soundfont Debian's default link points at.
// Any thread (it reads the environment).
std::vector<std::filesystem::path> defaultSoundfontCandidates();

// One soundfont that was tried for the piano and why it was not taken.
struct SoundfontTried {
    std::filesystem::path path;
    std::string outcome; // e.g. "not found"
};

// Any thread. The message for when no soundfont loaded: names every path
// tried and what to install, so that a user who sees it can act on it.
std::string noSoundfontMessage(const std::vector<SoundfontTried>& tried);

} // namespace lw::audio
