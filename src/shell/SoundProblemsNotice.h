#pragma once

#include <string>
#include <vector>

class QWidget;

namespace lw {

// What the audio engine found when it opened.
struct SoundState {
    std::vector<std::string> problems;
    bool deviceOpen = true;
    bool pianoLoaded = true;
};

// Main thread. Writes every problem to stderr, and shows them once in a
// message box over `window` (the program keeps nothing between runs, so a
// machine without a sound card hears of it at every launch). The box does
// not wait, and quitting works while it is open.
void tellSoundProblems(QWidget* window, const SoundState& sound);

} // namespace lw
