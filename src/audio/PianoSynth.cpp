#include "audio/PianoSynth.h"

#include "audio/Soundfonts.h"
#include "platform/RegularFile.h"

#include <algorithm>
#include <system_error>

namespace lw::audio {

namespace {

constexpr int kChannel = 0;
constexpr int kPianoBank = 0;
constexpr int kPianoProgram = 0; // General MIDI acoustic grand piano

} // namespace

void PianoSynth::SoundfontUnload::operator()(fluid_sfont_t* soundfont) const noexcept
{
    fluid_synth_sfunload(synth, fluid_sfont_get_id(soundfont), 0);
}

PianoSynth::PianoSynth(double sampleRate, double gain, const std::vector<std::filesystem::path>& soundfonts)
    : settings_(new_fluid_settings())
{
    if (!settings_) {
        problem_ = "The piano is silent: the synthesiser could not be set up.";
        return;
    }
    fluid_settings_t* s = settings_.get();
    fluid_settings_setnum(s, "synth.sample-rate", sampleRate);
    fluid_settings_setnum(s, "synth.gain", gain);
    // Only the piano's samples are read, when its program is chosen, and
    // never in the audio callback: a quarter of the full load time and memory.
    fluid_settings_setint(s, "synth.dynamic-sample-loading", 1);
    // Once the device runs, only the audio callback calls the synth.
    fluid_settings_setint(s, "synth.threadsafe-api", 0);
    // A piano wants the room (reverb) but no chorus; the section never has
    // more than a few dozen voices, release tails included.
    fluid_settings_setint(s, "synth.chorus.active", 0);
    fluid_settings_setint(s, "synth.polyphony", 64);

    synth_.reset(new_fluid_synth(s));
    if (!synth_) {
        problem_ = "The piano is silent: the synthesiser could not be created.";
        return;
    }
    loadFirstOf(soundfonts);
}

PianoSynth::~PianoSynth()
{
    silence();
}

void PianoSynth::loadFirstOf(const std::vector<std::filesystem::path>& soundfonts)
{
    std::vector<SoundfontTried> tried;
    for (const std::filesystem::path& path : soundfonts) {
        // FluidSynth opens the file by its name and would block for good on
        // a FIFO: only a regular file is handed over.
        if (std::string problem = platform::regularFileProblem(path, "The soundfont"); !problem.empty()) {
            tried.push_back({path, soundfontOutcome(path, problem)});
            continue;
        }
        const int id = fluid_synth_sfload(synth_.get(), path.c_str(), 0);
        if (id == FLUID_FAILED) {
            tried.push_back({path, "could not be read as a soundfont"});
            continue;
        }
        soundfont_ = {fluid_synth_get_sfont_by_id(synth_.get(), id), SoundfontUnload{synth_.get()}};
        if (fluid_synth_program_select(synth_.get(), kChannel, id, kPianoBank, kPianoProgram) != FLUID_OK) {
            soundfont_.reset();
            tried.push_back({path, "has no General MIDI piano (bank 0, program 0)"});
            continue;
        }
        notice_ = soundfontFallbackMessage(tried, path);
        return;
    }
    problem_ = noSoundfontMessage(tried);
}

void PianoSynth::render(float* interleaved, int frames) noexcept
{
    if (!synth_) {
        std::fill_n(interleaved, 2 * frames, 0.0f);
        return;
    }
    fluid_synth_write_float(synth_.get(), frames, interleaved, 0, 2, interleaved, 1, 2);
}

void PianoSynth::play(const NoteEvent& event) noexcept
{
    if (!synth_)
        return;
    if (event.note == NoteEvent::kEveryNote)
        fluid_synth_all_notes_off(synth_.get(), kChannel);
    else if (event.velocity > 0)
        fluid_synth_noteon(synth_.get(), kChannel, event.note, event.velocity);
    else
        fluid_synth_noteoff(synth_.get(), kChannel, event.note);
}

void PianoSynth::silence() noexcept
{
    if (!synth_)
        return;
    fluid_synth_all_sounds_off(synth_.get(), -1);
    // Voices end in the renders that follow; a few of FluidSynth's 64-frame
    // blocks are enough, and the bound keeps a stuck voice from hanging here.
    float scratch[2 * 64];
    for (int i = 0; i < 32 && fluid_synth_get_active_voice_count(synth_.get()) > 0; ++i)
        fluid_synth_write_float(synth_.get(), 64, scratch, 0, 2, scratch, 1, 2);
}

} // namespace lw::audio
