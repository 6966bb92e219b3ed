#include "render/SoundfontCheck.h"

#include <fstream>

namespace lw::render {

std::string whySoundfontUnusable(const std::filesystem::path& soundfont)
{
    std::error_code error;
    const std::string quoted = "the soundfont '" + soundfont.string() + "'";
    if (!std::filesystem::exists(soundfont, error))
        return quoted + " does not exist";
    if (!std::filesystem::is_regular_file(soundfont, error))
        return quoted + " is not a file";
    // A soundfont is a RIFF file of form "sfbk".
    char header[12] = {};
    std::ifstream file(soundfont, std::ios::binary);
    if (!file.read(header, sizeof header))
        return quoted + " could not be read";
    if (std::string(header, 4) != "RIFF" || std::string(header + 8, 4) != "sfbk")
        return quoted + " is not a soundfont (.sf2)";
    return {};
}

} // namespace lw::render
