#pragma once

// The environment a test runs the program in: the caller's, without the
// variables that change what the program does, with the test's own on top.
// A test's variable replaces the caller's of the same name, never comes
// second to it (a process reading its environment takes the first).

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h> // environ

namespace lw::test {

// What the program reads: a caller's value of these must never reach a
// test that did not set it (a shell with SDL_AUDIODRIVER set, a desktop's
// DISPLAY, a user's own soundfont).
inline constexpr std::string_view kProgramVariables[] = {
    "SDL_AUDIODRIVER", "SDL_DISKAUDIOFILE", "SDL_DISKAUDIODELAY",   "DISPLAY",
    "WAYLAND_DISPLAY", "QT_QPA_PLATFORM",   "LOOPWRIGHT_SOUNDFONT",
};

inline std::string_view variableName(std::string_view entry)
{
    return entry.substr(0, entry.find('='));
}

// `settings` are "NAME=value" (set, replacing the caller's) or "NAME" (unset).
inline std::vector<std::string> programEnvironment(const std::vector<std::string>& settings)
{
    auto namedBy = [](std::string_view name) {
        return [name](const std::string& entry) { return variableName(entry) == name; };
    };
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string_view name = variableName(*e);
        if (std::find(std::begin(kProgramVariables), std::end(kProgramVariables), name) == std::end(kProgramVariables))
            env.emplace_back(*e);
    }
    for (const std::string& setting : settings) {
        std::erase_if(env, namedBy(variableName(setting)));
        if (setting.find('=') != std::string::npos)
            env.push_back(setting);
    }
    return env;
}

} // namespace lw::test
