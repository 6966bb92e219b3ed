#include "audio/PianoAhead.h"

#include "audio/DenormalsOff.h"
#include "audio/NoteQueue.h"
#include "audio/PianoRing.h"
#include "audio/PianoSynth.h"
#include "audio/RealtimeThread.h"
#include "audio/StreamTime.h"
#include "score/MusicThreadPriority.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <system_error>

namespace lw::audio {

namespace {

// Below the callback's own, so that a long render (after a stall) never
// keeps the callback waiting.
constexpr int kRealtimePriority = kAudioRealtimePriority - 1;
// How often the thread renders when no callback wakes it.
constexpr long kWakeEveryNanos = 10'000'000;
// Frames the callback took without them that are rendered anyway (and
// dropped), so that the notes sounding go on as they would have; beyond
// this the stream is skipped, so that a callback far ahead (a stalled
// thread, or SDL's disk driver writing as fast as it can) costs no more.
constexpr std::int64_t kRenderWhenBehindFrames = 2048;

} // namespace

double PianoAhead::ChunkTimeline::framesFromBlockStart(std::int64_t dueNanos) const noexcept
{
    return time.frameOf(static_cast<double>(dueNanos) * 1e-3) - static_cast<double>(firstFrame);
}

PianoAhead::PianoAhead(PianoSynth& synth, NoteQueue& queue, const StreamTime& time, PianoRing& ring, int sampleRate,
                       NoteTiming timing, double placementSeconds, int renderAheadFrames)
    : synth_(synth)
    , time_(time)
    , ring_(ring)
    , renderAheadFrames_(renderAheadFrames)
    , scheduler_(queue, timing, placementSeconds * sampleRate,
                 {SynthSlices::oversamplingFor(sampleRate), NoteScheduler::kFluidControlFrames})
    , slices_(synth, SynthSlices::oversamplingFor(sampleRate))
    , gridFrames_(NoteScheduler::kFluidControlFrames / SynthSlices::oversamplingFor(sampleRate))
{
    semaphoreMade_ = sem_init(&wakeUp_, 0, 0) == 0;
}

PianoAhead::~PianoAhead()
{
    stop();
    if (semaphoreMade_)
        sem_destroy(&wakeUp_);
}

bool PianoAhead::start()
{
    if (thread_.joinable())
        return true;
    if (!semaphoreMade_)
        return false; // nothing could wake the thread
    stopping_.store(false);
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        return false; // out of threads or memory
    }
    return true;
}

void PianoAhead::stop()
{
    if (!thread_.joinable())
        return;
    stopping_.store(true);
    sem_post(&wakeUp_);
    thread_.join();
}

void PianoAhead::wake() noexcept
{
    if (semaphoreMade_)
        sem_post(&wakeUp_);
}

void PianoAhead::run() noexcept
{
    if (!askForRealtime(pthread_self(), gettid(), kRealtimePriority))
        raiseMusicThreadPriorityOnce(); // where nice -20 is refused, what RLIMIT_NICE allows
    while (!stopping_.load()) {
        renderAhead();
        timespec until{};
        clock_gettime(CLOCK_MONOTONIC, &until);
        until.tv_nsec += kWakeEveryNanos;
        if (until.tv_nsec >= 1'000'000'000) {
            until.tv_nsec -= 1'000'000'000;
            ++until.tv_sec;
        }
        // Woken, timed out or interrupted: render as far as there is to.
        sem_clockwait(&wakeUp_, CLOCK_MONOTONIC, &until);
    }
}

void PianoAhead::renderChunk(int frames) noexcept
{
    std::fill_n(chunk_.data(), 2 * frames, 0.0f);
    const NoteScheduler::Block block = scheduler_.runBlock(
        ChunkTimeline{time_, scheduler_.framesBefore()}, frames,
        [&](int first, int count) { slices_.addTo(chunk_.data() + 2 * first, count); },
        [&](const NoteEvent& event) { synth_.play(event); });
    if (block.late > 0)
        late_.fetch_add(static_cast<std::uint64_t>(block.late), std::memory_order_relaxed);
}

void PianoAhead::renderAhead() noexcept
{
    const DenormalsOff denormalsOff;
    if (std::isnan(time_.frameOf(0.0)))
        return; // no stream yet: nothing is due anywhere
    // The callback took frames that were not there (it played the piano's
    // part of them as silence): the synthesiser's time must keep to the
    // stream's all the same.
    if (const std::int64_t behind = ring_.taken() - ring_.written(); behind > kRenderWhenBehindFrames) {
        const std::int64_t skipped = (behind - kRenderWhenBehindFrames) / gridFrames_ * gridFrames_;
        scheduler_.skip(skipped);
        ring_.skip(skipped);
    }
    while (ring_.taken() > ring_.written()) {
        const auto frames = static_cast<int>(std::min<std::int64_t>(ring_.taken() - ring_.written(), kChunkFrames));
        renderChunk(frames);
        ring_.skip(frames);
    }
    const std::int64_t until = std::min(ring_.taken() + renderAheadFrames_, ring_.written() + ring_.room());
    while (ring_.written() < until && !stopping_.load(std::memory_order_relaxed)) {
        const auto frames = static_cast<int>(std::min<std::int64_t>(until - ring_.written(), kChunkFrames));
        renderChunk(frames);
        ring_.write(chunk_.data(), frames);
    }
}

} // namespace lw::audio
