#pragma once

#include "audio/NoteEvent.h"

#include <fluidsynth.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace lw::audio {

// The piano's synthesiser: a FluidSynth synth rendering into buffers it is
// given (it has no audio driver of its own), General MIDI program 0 on one
// channel, from the first soundfont of a list that loads.
//
// Threads: made and destroyed on the main thread; while a device plays it,
// only the piano's rendering thread touches it (so FluidSynth's own API lock is off).
class PianoSynth {
public:
    // [main] A missing soundfont is not an error: the synth then
    // renders silence and problem() tells what was tried.
    PianoSynth(double sampleRate, double gain, const std::vector<std::filesystem::path>& soundfonts);
    // [main], with nothing rendering it.
    ~PianoSynth();

    PianoSynth(const PianoSynth&) = delete;
    PianoSynth& operator=(const PianoSynth&) = delete;

    // [main]
    bool loaded() const { return soundfont_ != nullptr; }
    // [main] Empty when the piano is loaded.
    const std::string& problem() const { return problem_; }
    // [main] When the soundfont the user named did not load and another
    // one did, what happened and which one plays; empty otherwise.
    const std::string& notice() const { return notice_; }

    // [piano] Writes
    // (overwrites) `frames` interleaved stereo frames.
    void render(float* interleaved, int frames) noexcept;
    // [piano] Takes effect from the next frame rendered.
    void play(const NoteEvent& event) noexcept;

private:
    template <auto Delete>
    struct Deleter {
        template <class T>
        void operator()(T* p) const noexcept
        {
            Delete(p);
        }
    };
    // The synth keeps a loaded soundfont until it is unloaded by its id.
    struct SoundfontUnload {
        fluid_synth_t* synth; // value-initialised (null) in an empty pointer
        void operator()(fluid_sfont_t* soundfont) const noexcept;
    };

    void loadFirstOf(const std::vector<std::filesystem::path>& soundfonts);
    // [main], nothing rendering: lets every voice end, so that the
    // soundfont is unloaded at once rather than by FluidSynth's deferred
    // unload (a timer thread that waits for voices still using its samples).
    void silence() noexcept;

    std::unique_ptr<fluid_settings_t, Deleter<delete_fluid_settings>> settings_;
    std::unique_ptr<fluid_synth_t, Deleter<delete_fluid_synth>> synth_;
    std::unique_ptr<fluid_sfont_t, SoundfontUnload> soundfont_;
    std::string problem_;
    std::string notice_;
};

} // namespace lw::audio
