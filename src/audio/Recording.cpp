#include "audio/Recording.h"

#include "audio/AudioFileReader.h"
#include "audio/MixerVolume.h"

#include <algorithm>
#include <cmath>

namespace lw::audio {

// A recording played on the deck's channel.
class Recording final : public Sound {
public:
    enum class Load { Decoding, Ready, Failed };

    Recording(std::shared_ptr<RecordingDeck> deck, Load load, std::shared_ptr<const DecodedAudio> audio)
        : deck_(std::move(deck))
        , load_(load)
        , audio_(std::move(audio))
    {
    }

    // [any] That holds the last reference, before or after the engine.
    ~Recording() override
    {
        const std::lock_guard lock(deck_->lock_);
        stopLocked();
    }

    // [main] Applies now if this recording is playing, and to every later play.
    void setVolume(int volume) override
    {
        const std::lock_guard lock(deck_->lock_);
        gain_ = recordingGainOf(volume);
        const std::uint64_t serial = lastPlay_.load(std::memory_order_relaxed);
        if (serial != 0 && deck_->onChannelSerial_ == serial && deck_->open_.load(std::memory_order_relaxed))
            deck_->send({RecordingChannel::Command::Kind::Gain, serial, nullptr, gain_});
    }

    // [main] From the start, also after the end or a stop.
    void play() override
    {
        const std::lock_guard lock(deck_->lock_);
        if (!deck_->open_.load(std::memory_order_relaxed))
            return;
        const std::uint64_t serial = ++deck_->lastSerial_;
        playEnd_.store(-1, std::memory_order_relaxed);
        lastPlay_.store(serial, std::memory_order_relaxed);
        deck_->latestPlay_.store(serial, std::memory_order_release);
        deck_->startPlay(*this, serial);
    }

    // [main] Nothing unless this recording is the one playing.
    void stop() override
    {
        const std::lock_guard lock(deck_->lock_);
        stopLocked();
    }

    // [any] Atomics only.
    bool isPlaying() const override
    {
        const std::uint64_t serial = lastPlay_.load(std::memory_order_acquire);
        return serial != 0 && deck_->open_.load(std::memory_order_acquire) &&
               deck_->latestPlay_.load(std::memory_order_acquire) == serial &&
               deck_->stoppedThrough_.load(std::memory_order_acquire) < serial &&
               deck_->channel_.overThrough() < serial;
    }

    // [any] Atomics, and the stream's places.
    bool playingAt(double dueMicros) const override
    {
        if (!isPlaying())
            return false;
        const std::int64_t end = playEnd_.load(std::memory_order_acquire);
        const StreamPlaces* places = deck_->places_;
        if (end < 0 || places == nullptr)
            return true; // not started on a known frame yet
        const double placed = places->placedFrame(dueMicros);
        return std::isnan(placed) || placed < static_cast<double>(end);
    }

private:
    friend class RecordingDeck;

    // The deck's lock held.
    void stopLocked()
    {
        const std::uint64_t serial = lastPlay_.load(std::memory_order_relaxed);
        waitingPlay_ = 0;
        if (serial == 0 || deck_->latestPlay_.load(std::memory_order_relaxed) != serial)
            return; // never played, or another play has taken the channel since
        deck_->markOver(serial);
        if (deck_->onChannelSerial_ == serial && deck_->open_.load(std::memory_order_relaxed))
            deck_->send({RecordingChannel::Command::Kind::Stop, serial, nullptr, 0.0f});
    }

    std::shared_ptr<RecordingDeck> deck_;
    // Under the deck's lock:
    Load load_;
    std::shared_ptr<const DecodedAudio> audio_;
    float gain_ = recordingGainOf(100);
    std::uint64_t waitingPlay_ = 0; // a play asked for while decoding
    // Written under the deck's lock.
    std::atomic<std::uint64_t> lastPlay_{0};
    // The stream frame after the last sample of the latest play; -1 while
    // not known.
    std::atomic<std::int64_t> playEnd_{-1};
};

RecordingDeck::RecordingDeck(int sampleRate)
    : open_(sampleRate > 0)
    , sampleRate_(sampleRate)
{
}

RecordingDeck::~RecordingDeck()
{
    loader_.stop();
}

std::shared_ptr<Sound> RecordingDeck::open(const std::filesystem::path& file)
{
    // The header only: quick, and it tells audio from anything else.
    AudioFileReader::Opened opened = AudioFileReader::open(file);
    if (!opened.reader)
        return nullptr;
    const std::lock_guard lock(lock_);
    if (!open_.load(std::memory_order_relaxed))
        return std::make_shared<Recording>(shared_from_this(), Recording::Load::Failed, nullptr);
    auto recording = std::make_shared<Recording>(shared_from_this(), Recording::Load::Decoding, nullptr);
    std::shared_ptr<AudioFileReader> reader = std::move(opened.reader);
    // The deck outlives its loader's jobs: it stops the loader before it goes.
    loader_.run([this, reader, weak = std::weak_ptr<Recording>(recording)](const std::atomic<bool>& stopping) {
        DecodeResult result = reader->decode(sampleRate_, &stopping);
        // Declared before the lock, so that a last reference dropped here
        // goes after the lock is released.
        const std::shared_ptr<Recording> recording = weak.lock();
        if (!recording)
            return;
        const std::lock_guard lock(lock_);
        decoded(*recording, std::move(result));
    });
    return recording;
}

std::shared_ptr<Sound> RecordingDeck::open(std::shared_ptr<const DecodedAudio> audio)
{
    if (!audio || audio->sampleRate != sampleRate_)
        return nullptr;
    return std::make_shared<Recording>(shared_from_this(), Recording::Load::Ready, std::move(audio));
}

void RecordingDeck::decoded(Recording& recording, DecodeResult result)
{
    recording.audio_ = std::move(result.audio);
    recording.load_ = recording.audio_ ? Recording::Load::Ready : Recording::Load::Failed;
    const std::uint64_t waiting = std::exchange(recording.waitingPlay_, 0);
    // A play asked for while decoding, still the latest and not stopped, starts now.
    if (waiting != 0 && waiting == latestPlay_.load(std::memory_order_relaxed) &&
        stoppedThrough_.load(std::memory_order_relaxed) < waiting && open_.load(std::memory_order_relaxed))
        startPlay(recording, waiting);
}

void RecordingDeck::startPlay(Recording& recording, std::uint64_t serial)
{
    switch (recording.load_) {
    case Recording::Load::Ready: {
        Command play{Command::Kind::Play, serial, recording.audio_.get(), recording.gain_};
        const double first = places_ ? std::ceil(places_->placedFrame(places_->nowMicros())) : NAN;
        if (!std::isnan(first)) {
            play.startFrame = static_cast<std::int64_t>(first);
            recording.playEnd_.store(play.startFrame + static_cast<std::int64_t>(recording.audio_->frames()),
                                     std::memory_order_release);
        }
        send(play);
        onChannel_ = recording.audio_;
        onChannelSerial_ = serial;
        break;
    }
    case Recording::Load::Decoding:
        // Whatever plays stops now; this one starts once decoded.
        if (onChannelSerial_ != 0)
            send({Command::Kind::Stop, std::exchange(onChannelSerial_, 0), nullptr, 0.0f});
        recording.waitingPlay_ = serial;
        break;
    case Recording::Load::Failed:
        markOver(serial); // nothing to play: it is over as soon as asked for
        break;
    }
}

void RecordingDeck::send(const Command& command)
{
    if (!channel_.send(command)) {
        // The callback has not taken a command for as long as the queue
        // holds: the device has stalled. A play then counts as over.
        if (command.kind == Command::Kind::Play)
            markOver(command.serial);
        return;
    }
    ++commandsSent_;
    if (command.kind != Command::Kind::Gain && onChannel_) {
        // Superseded: the callback reads it until it has taken this command.
        retired_.emplace_back(commandsSent_, std::move(onChannel_));
        onChannel_.reset();
    }
    const std::uint64_t taken = channel_.taken();
    std::erase_if(retired_, [&](const auto& each) { return each.first <= taken; });
}

void RecordingDeck::markOver(std::uint64_t serial) noexcept
{
    if (serial > stoppedThrough_.load(std::memory_order_relaxed))
        stoppedThrough_.store(serial, std::memory_order_release);
}

void RecordingDeck::close() noexcept
{
    {
        const std::lock_guard lock(lock_);
        if (!open_.load(std::memory_order_relaxed))
            return;
        if (onChannelSerial_ != 0)
            send({Command::Kind::Stop, onChannelSerial_, nullptr, 0.0f});
        markOver(lastSerial_);
        open_.store(false, std::memory_order_release);
    }
    // Outside the lock: a decode that is under way finishes and takes it.
    loader_.stop();
}

} // namespace lw::audio
