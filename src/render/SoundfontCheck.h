#pragma once

#include <filesystem>
#include <string>

namespace lw::render {

// Any thread. Why `soundfont` cannot be the piano's soundfont (missing, not
// a file, not a soundfont), in words for the user; empty when its header
// says it is one. Reads only the file's first bytes, so that a bad
// --soundfont is refused before any work and before the synthesiser's own
// complaints.
std::string whySoundfontUnusable(const std::filesystem::path& soundfont);

} // namespace lw::render
