#pragma once

#include <string>
#include <vector>

namespace lw::audio {

// FluidSynth's own log, which it would print to the terminal from whatever
// thread it runs on (and GLib's, through which its soundfont reader
// complains; GLib's goes back to where it went before when this ends). While one of these lives (main thread, while the synth
// is set up), its messages are kept for the engine's problems; from then on
// they are dropped, so that nothing is ever printed from the audio callback.
// FluidSynth's log is per process, like the engine's device.
class FluidLog {
public:
    // [main]
    FluidLog();
    // [main] Drops every later message.
    ~FluidLog();

    FluidLog(const FluidLog&) = delete;
    FluidLog& operator=(const FluidLog&) = delete;

    struct Messages {
        std::vector<std::string> errors;   // errors and panics
        std::vector<std::string> warnings; // warnings
    };
    // [main] What was logged so far (and no more is kept).
    Messages take();
};

} // namespace lw::audio
