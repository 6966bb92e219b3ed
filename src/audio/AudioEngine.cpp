#include "audio/AudioEngine.h"

#include "audio/DiskOutputCheck.h"
#include "audio/MixerDevice.h"
#include "audio/NoteQueue.h"
#include "audio/Piano.h"
#include "audio/PianoRenderer.h"
#include "audio/PianoSynth.h"
#include "audio/Recording.h"
#include "audio/SteadyNanos.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace lw::audio {

namespace {

// Room for far more than the section ever has in flight (an all-notes-off
// sweep is 128 calls at once).
constexpr std::size_t kNoteQueueCapacity = 4096;
constexpr int kChannels = 2;
// How long quitting waits for the callback to fade the mix out: a few blocks,
// and bounded, so that a stalled device cannot hold the program up.
constexpr auto kFadeOutLimit = std::chrono::milliseconds(200);

} // namespace

struct AudioEngine::Impl {
    explicit Impl(AudioOptions chosen);
    ~Impl();

    static void postMix(void* user, std::uint8_t* stream, int bytes) noexcept;
    void mix(float* stream, int frames) noexcept;

    AudioOptions options;
    std::vector<std::string> problems;
    PianoSynth synth;
    NoteQueue queue{kNoteQueueCapacity};
    PianoRenderer renderer;
    std::atomic<bool> closing{false}; // the engine is going: fade out
    std::atomic<bool> faded{false};   // the callback has faded out and writes silence
    std::atomic<std::uint64_t> blocks{0};
    // Declared after everything the callback uses, so that the device is
    // closed before any of it goes.
    std::unique_ptr<MixerDevice> device;
    std::unique_ptr<Piano> piano;
    std::shared_ptr<RecordingDeck> deck;
};

AudioEngine::Impl::Impl(AudioOptions chosen)
    : options(std::move(chosen))
    , synth(options.sampleRate * PianoRenderer::oversamplingFor(options.sampleRate), options.pianoGain,
          options.soundfontCandidates)
    , renderer(synth, queue, options.sampleRate, options.blockFrames, options.noteTiming, options.noteLatencyMs * 1e-3)
{
    // Before the device opens: an unusable disk file would block it for good.
    if (std::string diverted = divertUnusableDiskOutput(); !diverted.empty())
        problems.push_back(std::move(diverted));
    device = std::make_unique<MixerDevice>(options.sampleRate, options.blockFrames, &Impl::postMix, this);
    if (!device->isOpen())
        problems.push_back(device->problem());
    if (!synth.loaded())
        problems.push_back(synth.problem());
    if (!synth.notice().empty())
        problems.push_back(synth.notice());
    // Without a device nothing takes notes off the queue: calls are accepted
    // and go nowhere.
    // A note can be queued late by as much as the stream line may run ahead
    // of it: the latency less one block and the callback's jitter.
    const double toleranceMicros = 1e6 *
        StreamClock::tuningFor(options.noteLatencyMs * 1e-3, static_cast<double>(options.blockFrames) / options.sampleRate)
            .aheadToleranceSeconds;
    piano = std::make_unique<Piano>(device->isOpen() ? &queue : nullptr, toleranceMicros);
    deck = std::make_shared<RecordingDeck>(device->isOpen());
}

AudioEngine::Impl::~Impl()
{
    if (device->isOpen()) {
        closing.store(true, std::memory_order_release);
        const auto limit = std::chrono::steady_clock::now() + kFadeOutLimit;
        while (!faded.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    deck->close();
    device.reset();
}

void AudioEngine::Impl::postMix(void* user, std::uint8_t* stream, int bytes) noexcept
{
    // SDL hands over the block as bytes; it was opened as interleaved stereo float.
    static_cast<Impl*>(user)->mix(
        reinterpret_cast<float*>(stream), bytes / static_cast<int>(kChannels * sizeof(float)));
}

void AudioEngine::Impl::mix(float* stream, int frames) noexcept
{
    const std::int64_t now = steadyNanos();
    if (faded.load(std::memory_order_relaxed)) {
        std::fill_n(stream, kChannels * frames, 0.0f);
        return;
    }
    renderer.addTo(stream, frames, now);
    blocks.fetch_add(1, std::memory_order_relaxed);
    if (closing.load(std::memory_order_acquire)) {
        // Quitting: every note released, and the whole mix (recording and
        // piano) ramped down over this block, so that closing makes no click.
        synth.releaseAll();
        for (int i = 0; i < frames; ++i) {
            const float gain = 1.0f - static_cast<float>(i + 1) / static_cast<float>(frames);
            stream[kChannels * i] *= gain;
            stream[kChannels * i + 1] *= gain;
        }
        faded.store(true, std::memory_order_release);
    }
}

AudioEngine::AudioEngine(AudioOptions options)
    : impl_(std::make_unique<Impl>(std::move(options)))
{
}

AudioEngine::~AudioEngine() = default;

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

AudioEngine::Stats AudioEngine::stats() const
{
    Stats stats;
    stats.notesQueued = impl_->piano->queued();
    stats.notesDropped = impl_->piano->dropped();
    stats.blocksRendered = impl_->blocks.load(std::memory_order_relaxed);
    stats.notesLate = impl_->renderer.notesLate();
    return stats;
}

void AudioEngine::silenceNow() noexcept
{
    impl_->closing.store(true, std::memory_order_release);
}

int AudioEngine::sampleRate() const
{
    return impl_->device->isOpen() ? impl_->device->sampleRate() : impl_->options.sampleRate;
}

} // namespace lw::audio
