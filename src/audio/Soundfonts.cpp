#include "audio/Soundfonts.h"

#include <cstdlib>

namespace lw::audio {

std::vector<std::filesystem::path> defaultSoundfontCandidates()
{
    std::vector<std::filesystem::path> candidates;
    if (const char* chosen = std::getenv("LOOPWRIGHT_SOUNDFONT"); chosen != nullptr && *chosen != '\0')
        candidates.emplace_back(chosen);
    candidates.emplace_back("/usr/share/sounds/sf2/FluidR3_GM.sf2");
    candidates.emplace_back("/usr/share/sounds/sf2/default-GM.sf2");
    return candidates;
}

std::string noSoundfontMessage(const std::vector<SoundfontTried>& tried)
{
    std::string message = "The piano is silent: no soundfont could be loaded. Tried, in order:";
    if (tried.empty())
        message += " nothing (no soundfont was named).";
    for (const SoundfontTried& each : tried)
        message += "\n  " + each.path.string() + ": " + each.outcome;
    message += "\nInstall the Debian package fluid-soundfont-gm (apt-get install fluid-soundfont-gm), "
               "or set LOOPWRIGHT_SOUNDFONT to a General MIDI .sf2 file.";
    return message;
}

} // namespace lw::audio
