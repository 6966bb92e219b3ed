#include "audio/AudioEngine.h"

#include "audio/AudioDevice.h"
#include "audio/DiskOutputCheck.h"
#include "audio/FluidLog.h"
#include "audio/NoteQueue.h"
#include "audio/Piano.h"
#include "audio/PianoAhead.h"
#include "audio/PianoFromRing.h"
#include "audio/PianoRing.h"
#include "audio/PianoSynth.h"
#include "audio/Recording.h"
#include "audio/SteadyNanos.h"
#include "audio/StreamMix.h"
#include "audio/SynthSlices.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace lw::audio {

namespace {

// Room for far more than the section ever has in flight (an all-notes-off
// sweep is 128 calls at once).
constexpr std::size_t kNoteQueueCapacity = 4096;
// How long quitting waits for the callback to fade the mix out: a few blocks,
// and bounded, so that a stalled device cannot hold the program up.
constexpr auto kFadeOutLimit = std::chrono::milliseconds(500);
// How long past its due wall time waitUntilHeard waits for a stalled device.
constexpr double kHeardSlackSeconds = 0.5;

// Where the engine's stream places a call: its due time's frame, then the
// budget's placement.
class PlacesOnStream final : public StreamPlaces {
public:
    PlacesOnStream(StreamTime& time, double placementFrames)
        : time_(time)
        , placementFrames_(placementFrames)
    {
    }
    double nowMicros() override { return time_.nowMicros(); }
    double placedFrame(double dueMicros) const override { return time_.frameOf(dueMicros) + placementFrames_; }

private:
    StreamTime& time_;
    double placementFrames_;
};

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += "\n  " + line;
    return text;
}

} // namespace

struct AudioEngine::Impl {
    explicit Impl(AudioOptions chosen);
    ~Impl();

    static void render(void* user, float* stream, int frames) noexcept;
    void collectSynthLog();

    AudioOptions options;
    LatencyBudget budget;
    std::vector<std::string> problems;
    // Set up first and dropped once the synth is made: FluidSynth's own
    // messages go into the problems, never to the terminal.
    std::unique_ptr<FluidLog> synthLog = std::make_unique<FluidLog>();
    PianoSynth synth;
    NoteQueue queue{kNoteQueueCapacity};
    StreamTime streamTime;
    PianoRing pianoRing;
    PianoAhead pianoAhead;
    PianoFromRing renderer;
    PlacesOnStream places;
    std::shared_ptr<RecordingDeck> deck;
    StreamMix mix;
    // Declared after everything the callback uses, so that the device is
    // closed before any of it goes.
    std::unique_ptr<AudioDevice> device;
    std::unique_ptr<Piano> piano;
};

AudioEngine::Impl::Impl(AudioOptions chosen)
    : options(std::move(chosen))
    , budget(LatencyBudget::of(options.timing))
    , synth(budget.options.sampleRate * SynthSlices::oversamplingFor(budget.options.sampleRate), options.pianoGain,
            options.soundfontCandidates)
    , streamTime(budget.options.sampleRate)
    , pianoRing(budget.pianoRingFrames)
    , pianoAhead(synth, queue, streamTime, pianoRing, budget.options.sampleRate, options.noteTiming,
                 budget.placementSeconds, budget.renderAheadFrames)
    , renderer(pianoRing, pianoAhead, streamTime, budget.options.sampleRate, budget.lineTuning, budget.pianoWaitSeconds)
    , places(streamTime, budget.placementSeconds * budget.options.sampleRate)
    // The device plays at the rate asked for (SDL converts if the hardware differs).
    , deck(std::make_shared<RecordingDeck>(budget.options.sampleRate))
    , mix(deck->channel(), renderer)
{
    collectSynthLog();
    if (!synth.notice().empty())
        problems.push_back(synth.notice());
    // Before the device opens: an unusable disk file would block it for good.
    if (std::string diverted = divertUnusableDiskOutput(); !diverted.empty())
        problems.push_back(std::move(diverted));
    device = std::make_unique<AudioDevice>(budget.options.sampleRate, budget.options.blockFrames, budget.serverBufferMs,
                                           budget.options.latencyChosen, &Impl::render, this);
    if (!device->isOpen()) {
        problems.push_back(device->problem());
        deck->close(); // recordings open, and never play
    } else {
        // A recording starts with the notes called when it is played.
        deck->placeOn(places);
    }
    // Without a device nothing takes notes off the queue: calls are accepted
    // and go nowhere.
    piano = std::make_unique<Piano>(device->isOpen() ? &queue : nullptr, budget.lookaheadSeconds * 1e6, &streamTime);
    if (device->isOpen() && !pianoAhead.start())
        problems.push_back("The system would not start the thread that renders the piano, so the piano is "
                           "silent. Close other programs, or raise the limit on processes (ulimit -u), and "
                           "start again.");
    device->start();
}

AudioEngine::Impl::~Impl()
{
    if (device->isOpen()) {
        mix.fadeOut();
        const auto limit = std::chrono::steady_clock::now() + kFadeOutLimit;
        while (!mix.faded() && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    pianoAhead.stop();
    deck->close();
    device.reset();
}

void AudioEngine::Impl::collectSynthLog()
{
    const FluidLog::Messages said = synthLog->take();
    synthLog.reset();
    if (!synth.loaded()) {
        std::string problem = synth.problem();
        if (!said.errors.empty() || !said.warnings.empty())
            problem += "\nFluidSynth said:" + joined(said.errors) + joined(said.warnings);
        problems.push_back(problem);
    } else if (!said.errors.empty()) {
        problems.push_back("The synthesiser reported errors while loading the piano:" + joined(said.errors));
    }
}

void AudioEngine::Impl::render(void* user, float* stream, int frames) noexcept
{
    static_cast<Impl*>(user)->mix.render(stream, frames, steadyNanos());
}

AudioEngine::AudioEngine(AudioOptions options)
    : impl_(std::make_unique<Impl>(std::move(options)))
{
}

AudioEngine::~AudioEngine() = default;

Clock& AudioEngine::clock()
{
    return impl_->streamTime;
}

NotePlayer& AudioEngine::piano()
{
    return *impl_->piano;
}

std::shared_ptr<Sound> AudioEngine::openSound(const std::filesystem::path& file)
{
    return impl_->deck->open(file);
}

const std::vector<std::string>& AudioEngine::problems() const
{
    return impl_->problems;
}

bool AudioEngine::deviceOpen() const
{
    return impl_->device->isOpen();
}

bool AudioEngine::pianoLoaded() const
{
    return impl_->synth.loaded();
}

double AudioEngine::noteLatencySeconds() const
{
    return impl_->budget.placementSeconds;
}

const LatencyBudget& AudioEngine::budget() const
{
    return impl_->budget;
}

double AudioEngine::placedStreamFrame(double dueMicros) const
{
    if (!impl_->device->isOpen())
        return std::numeric_limits<double>::quiet_NaN();
    return impl_->streamTime.frameOf(dueMicros) + noteLatencySeconds() * impl_->budget.options.sampleRate;
}

bool AudioEngine::waitUntilHeard(double dueMicros, double afterSeconds) const
{
    const double placed = placedStreamFrame(dueMicros);
    if (std::isnan(placed))
        return true;
    const double rate = impl_->budget.options.sampleRate;
    const double serverSeconds = impl_->budget.serverBufferMs * 1e-3;
    const double until = placed + (afterSeconds + serverSeconds) * rate;
    const auto giveUp = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(
                            noteLatencySeconds() + serverSeconds + afterSeconds + kHeardSlackSeconds));
    while (static_cast<double>(impl_->mix.framesTaken()) < until) {
        if (impl_->mix.faded() || std::chrono::steady_clock::now() > giveUp)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

AudioEngine::Stats AudioEngine::stats() const
{
    Stats stats;
    stats.notesQueued = impl_->piano->queued();
    stats.notesDropped = impl_->piano->dropped();
    stats.blocksRendered = impl_->mix.blocks();
    stats.notesLate = impl_->pianoAhead.notesLate();
    stats.furthestAheadOfLineMs = impl_->renderer.furthestAheadOfLineSeconds() * 1e3;
    stats.lineSteps = impl_->renderer.lineSteps();
    stats.leastRenderedAheadMs = impl_->renderer.leastRenderedAheadSeconds() * 1e3;
    stats.pianoBlocksShort = impl_->renderer.blocksShort();
    stats.pianoBlocksWaited = impl_->renderer.blocksWaited();
    stats.longestPianoWaitMs = impl_->renderer.longestWaitSeconds() * 1e3;
    return stats;
}

void AudioEngine::silenceNow() noexcept
{
    impl_->mix.fadeOut();
}

int AudioEngine::sampleRate() const
{
    return impl_->device->isOpen() ? impl_->device->sampleRate() : impl_->budget.options.sampleRate;
}

bool AudioEngine::realtimeAudioThread() const
{
    return impl_->device->isOpen() && impl_->device->realtime();
}

} // namespace lw::audio
