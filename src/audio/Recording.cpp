#include "audio/Recording.h"

#include "audio/MixerVolume.h"

#include <SDL_mixer.h>

#include <fstream>

namespace lw::audio {

namespace {

struct FreeMusic {
    void operator()(Mix_Music* music) const noexcept { Mix_FreeMusic(music); }
};
using MusicPtr = std::unique_ptr<Mix_Music, FreeMusic>;

static_assert(mixerVolumeOf(100) == MIX_MAX_VOLUME);

} // namespace

// A recording played on the deck's channel.
class Recording final : public Sound {
public:
    Recording(std::shared_ptr<RecordingDeck> deck, MusicPtr music)
        : deck_(std::move(deck))
        , music_(std::move(music))
    {
    }

    // Any thread that holds the last reference, before or after the engine.
    ~Recording() override
    {
        const std::lock_guard lock(deck_->lock_);
        if (deck_->started_ == this) {
            if (deck_->open_)
                Mix_HaltMusic();
            deck_->started_ = nullptr;
        }
        std::erase(deck_->recordings_, this);
        music_.reset();
    }

    // Main thread. Applies now if this recording is on the channel, and to
    // every later play.
    void setVolume(int volume) override
    {
        const std::lock_guard lock(deck_->lock_);
        mixerVolume_ = mixerVolumeOf(volume);
        if (deck_->started_ == this && deck_->open_)
            Mix_VolumeMusic(mixerVolume_);
    }

    // Main thread. From the start, also after the end or a stop.
    void play() override
    {
        const std::lock_guard lock(deck_->lock_);
        if (!deck_->open_ || !music_)
            return;
        // Set before starting, so that the first block is already at this volume.
        Mix_VolumeMusic(mixerVolume_);
        deck_->started_ = Mix_PlayMusic(music_.get(), 0) == 0 ? this : nullptr;
    }

    // Main thread. Nothing unless this recording is the one on the channel.
    void stop() override
    {
        const std::lock_guard lock(deck_->lock_);
        if (deck_->started_ != this)
            return;
        if (deck_->open_)
            Mix_HaltMusic();
        deck_->started_ = nullptr;
    }

    // Any thread.
    bool isPlaying() const override
    {
        const std::lock_guard lock(deck_->lock_);
        // The mixer turns its playing flag off when the last block of the
        // music has been mixed, or when another recording took the channel.
        return deck_->open_ && deck_->started_ == this && Mix_PlayingMusic() != 0;
    }

    // The deck closing, its lock held.
    void releaseMusic() noexcept { music_.reset(); }

private:
    std::shared_ptr<RecordingDeck> deck_;
    MusicPtr music_;
    int mixerVolume_ = MIX_MAX_VOLUME;
};

std::shared_ptr<Sound> RecordingDeck::open(const std::filesystem::path& file)
{
    // Every call into the mixer from outside the audio thread is made under
    // the deck's lock, loading included.
    const std::lock_guard lock(lock_);
    if (!open_) {
        // Without a device the mixer cannot decode; a readable file still
        // gives a sound, one that never plays.
        std::error_code error;
        if (std::filesystem::is_directory(file, error) || !std::ifstream(file, std::ios::binary))
            return nullptr;
        return std::make_shared<Recording>(shared_from_this(), nullptr);
    }
    MusicPtr music(Mix_LoadMUS(file.c_str()));
    if (!music)
        return nullptr;
    auto recording = std::make_shared<Recording>(shared_from_this(), std::move(music));
    recordings_.push_back(recording.get());
    return recording;
}

void RecordingDeck::close() noexcept
{
    const std::lock_guard lock(lock_);
    if (!open_)
        return;
    Mix_HaltMusic();
    for (Recording* recording : recordings_)
        recording->releaseMusic();
    recordings_.clear();
    started_ = nullptr;
    open_ = false;
}

} // namespace lw::audio
