#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace lw::audio {

// Soundfonts tried in order: $LOOPWRIGHT_SOUNDFONT (when set), Debian's FluidR3
// GM soundfont, then whatever GM soundfont Debian's default link points at.
// [any] (it reads the environment).
std::vector<std::filesystem::path> defaultSoundfontCandidates();

// One soundfont that was tried for the piano and why it was not taken.
struct SoundfontTried {
    std::filesystem::path path;
    std::string outcome; // e.g. "not found"
};

// [any] The message for when no soundfont loaded: names every path
// tried and what to install, so that a user who sees it can act on it.
std::string noSoundfontMessage(const std::vector<SoundfontTried>& tried);

// [any] The soundfont named by $LOOPWRIGHT_SOUNDFONT, or empty.
std::filesystem::path userNamedSoundfont();

// [any] The reason a soundfont was passed over, short: `problem` is the
// full sentence ("The soundfont X is not a regular file (...)."), the result
// what follows the path ("is not a regular file (...)").
std::string soundfontOutcome(const std::filesystem::path& path, const std::string& problem);

// [any] After `used` loaded with `tried` passed over before it: when
// the first of those is the one the user named, says so and which soundfont
// plays instead; empty otherwise.
std::string soundfontFallbackMessage(const std::vector<SoundfontTried>& tried, const std::filesystem::path& used);

} // namespace lw::audio
