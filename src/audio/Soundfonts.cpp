/*
 * Builds the ordered list of soundfont paths for the piano, with the one named by
 * LOOPWRIGHT_SOUNDFONT first when set, and the messages for when none loads or a fallback replaced
 * the named one. soundfontOutcome shortens a full problem sentence into the outcome kept in each
 * SoundfontTried, which both message functions then quote.
 */
#include "audio/Soundfonts.h"

#include <cstdlib>

namespace lw::audio {

std::filesystem::path userNamedSoundfont()
{
    // Unset gives an empty path, which callers take as nothing named.
    const char* chosen = std::getenv("LOOPWRIGHT_SOUNDFONT");
    return chosen != nullptr ? std::filesystem::path(chosen) : std::filesystem::path();
}

std::vector<std::filesystem::path> defaultSoundfontCandidates()
{
    std::vector<std::filesystem::path> candidates;
    if (std::filesystem::path chosen = userNamedSoundfont(); !chosen.empty())
        candidates.push_back(std::move(chosen));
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

std::string soundfontOutcome(const std::filesystem::path& path, const std::string& problem)
{
    const std::string named = "The soundfont " + path.string() + " ";
    // rfind at 0 is a prefix test: for /a.sf2 and "The soundfont /a.sf2 is not a regular file.",
    // this keeps "is not a regular file." and the full stop goes next. A problem without that
    // prefix is kept whole.
    std::string outcome = problem.rfind(named, 0) == 0 ? problem.substr(named.size()) : problem;
    if (!outcome.empty() && outcome.back() == '.')
        outcome.pop_back();
    return outcome;
}

std::string soundfontFallbackMessage(const std::vector<SoundfontTried>& tried, const std::filesystem::path& used)
{
    const std::filesystem::path named = userNamedSoundfont();
    // Only when the first path tried is the user's, so falling from one packaged default to the
    // next says nothing.
    if (tried.empty() || named.empty() || tried.front().path != named)
        return {};
    return "The soundfont named by LOOPWRIGHT_SOUNDFONT, " + named.string() + ", " + tried.front().outcome +
           "; the piano plays from " + used.string() +
           " instead. Set LOOPWRIGHT_SOUNDFONT to a readable General MIDI .sf2 file, or unset it.";
}

} // namespace lw::audio
