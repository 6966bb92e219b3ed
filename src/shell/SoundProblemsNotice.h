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

// Main thread. Writes every problem to stderr, and shows them in a message
// box over `window` unless the very same problems were already shown in a
// box at an earlier start (a machine without a sound card would otherwise
// greet the user with the same box every time). The box does not wait.
void tellSoundProblems(QWidget* window, const SoundState& sound);

} // namespace lw
