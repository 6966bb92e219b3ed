/*
 * Answers --help and --version with fixed texts and reads no other option.
 */
#include "shell/CommandLine.h"

#include <string_view>

namespace lw {

namespace {

constexpr std::string_view kHelp =
    "Usage: loopwright10 [--help] [--version]\n"
    "\n"
    "Loopwright 10 v2 repeats an eight-bar piano section without end and changes\n"
    "its tempo from one repeat to the next by the process chosen in its window.\n"
    "In \"text\" mode a spoken recording plays and the music follows it until it ends.\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this help and exit\n"
    "  -v, --version  show the version and exit\n"
    "\n"
    "Environment:\n"
    "  LOOPWRIGHT_SOUNDFONT  a General MIDI soundfont (.sf2) to use for the piano\n"
    "                        (default: /usr/share/sounds/sf2/FluidR3_GM.sf2)\n"
    "  SDL_AUDIODRIVER       the audio driver: pulseaudio, pipewire, alsa, ...\n"
    "\n"
    "Quit with Ctrl+Q.\n";

} // namespace

CommandLineAnswer answerCommandLine(int argc, char** argv)
{
    // Scans from argv[1]. The first help or version option found decides the answer, and every
    // other argument is skipped.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h")
            return {true, std::string(kHelp)};
        if (arg == "--version" || arg == "-v")
            return {true, "loopwright10 1.2.0\n"};
    }
    // When neither option is present, or there are no arguments at all, the result is a
    // default-constructed answer.
    return {};
}

} // namespace lw
