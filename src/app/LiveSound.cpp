#include "app/LiveSound.h"

#include "options/Options.h"

#include <cstdio>
#include <unistd.h>

namespace lw {

namespace {

// A piano's release rings out within a second of the stream.
constexpr double kWholeTailSeconds = 1.0;
// Long enough for the release to be heard falling (about 12 dB in 100 ms of
// FluidR3's piano, then faster); short enough for a quit. Counted on the
// stream's frames, so a slow machine that feeds the device late still hears
// it.
constexpr double kTailBegunSeconds = 0.16;

} // namespace

std::unique_ptr<LiveSound> LiveSound::open(const CommandLineOptions& options,
                                           std::function<void(const std::string&)> say, int& refusedWith)
{
    std::unique_ptr<LiveSound> sound(new LiveSound);
    audio::AudioOptions audioOptions;
    if (!options.soundfont.empty())
        audioOptions.soundfontCandidates = {options.soundfont};
    // --latency: more headroom for a weaker machine, the sound server's
    // buffer included.
    if (options.latencyMs) {
        audioOptions.timing.latencyMs = *options.latencyMs;
        audioOptions.timing.latencyChosen = true;
    }
    sound->engine_ = std::make_unique<audio::AudioEngine>(audioOptions);
    // Asked for by name, a soundfont that does not load is the user's to fix;
    // without one, the program plays on with a silent piano and says why.
    if (!options.soundfont.empty() && !sound->engine_->pianoLoaded()) {
        std::fputs(errorLine("the soundfont '" + options.soundfont.string() +
                             "' did not load; give --soundfont a General MIDI .sf2 file")
                       .c_str(),
                   stderr);
        refusedWith = kExitBadArguments;
        sound->engine_.reset(); // never in the watcher's reach
        return nullptr;
    }
    sound->engineForWatcher_.store(sound->engine_.get());
    // --midi-out: the notes go to JACK (the piano stays silent unless --piano).
    sound->output_ =
        std::make_unique<midi::NoteOutput>(sound->engine_->piano(), sound->engine_->clock(),
                                           sound->engine_->noteLatencySeconds(), options.midiOut, std::move(say));
    sound->outputForWatcher_.store(sound->output_.get());
    return sound;
}

template <typename T>
void LiveSound::takeBack(std::atomic<T*>& slot)
{
    if (slot.exchange(nullptr) == nullptr)
        for (;;)
            ::pause();
}

void LiveSound::ringOut(bool wholeTail)
{
    // The releases were due at the stop, which is now or just before.
    engine_->waitUntilHeard(engine_->clock().nowMicros(), wholeTail ? kWholeTailSeconds : kTailBegunSeconds);
}

void LiveSound::closeOutput()
{
    if (!output_)
        return;
    takeBack(outputForWatcher_);
    output_.reset();
}

LiveSound::~LiveSound()
{
    if (!engine_)
        return; // refused before anything opened in full
    closeOutput();
    takeBack(engineForWatcher_);
    engine_.reset();
}

void LiveSound::silenceNow() noexcept
{
    if (audio::AudioEngine* engine = engineForWatcher_.exchange(nullptr))
        engine->silenceNow();
    if (midi::NoteOutput* output = outputForWatcher_.exchange(nullptr))
        output->endNow();
}

} // namespace lw
