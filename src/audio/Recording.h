#pragma once

#include "audio/BackgroundLoader.h"
#include "audio/DecodedAudio.h"
#include "audio/RecordingChannel.h"
#include "audio/Sound.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace lw::audio {

class Recording;

// Where the stream places what is called at a moment of the music's clock:
// a recording played then starts on that frame, together with the notes
// called with it, and its end falls on a known frame.
class StreamPlaces {
public:
    virtual ~StreamPlaces() = default;
    // [main] The music's clock now.
    virtual double nowMicros() = 0;
    // [any] The stream frame a call due at `dueMicros` is placed on; NaN
    // while there is no stream.
    virtual double placedFrame(double dueMicros) const = 0;
};

// The recordings' side of the stream's one recording channel, shared by the
// engine and every recording opened through it. Recordings are decoded in
// full, off the main thread and off the audio callback, and played from
// memory. Its lock orders the recordings' play, stop and volume (main
// thread) and the arrival of decoded recordings (the loader's thread); the
// audio callback never takes it, and isPlaying reads atomics only.
class RecordingDeck : public std::enable_shared_from_this<RecordingDeck> {
public:
    // [main] `sampleRate` is the stream's; 0 when there is no device:
    // recordings then open but never play.
    explicit RecordingDeck(int sampleRate);
    // [any] That drops the last reference, after close().
    ~RecordingDeck();

    RecordingDeck(const RecordingDeck&) = delete;
    RecordingDeck& operator=(const RecordingDeck&) = delete;

    // [main] The sound of `file`, or nullptr when it cannot be read as
    // audio (missing, not a regular file, unreadable, not audio). Only the
    // file's header is read here; the rest is decoded on the loader's
    // thread, and a play made before that is done starts when it is.
    std::shared_ptr<Sound> open(const std::filesystem::path& file);
    // [main] A sound of audio already decoded at the stream's rate.
    std::shared_ptr<Sound> open(std::shared_ptr<const DecodedAudio> audio);

    // The audio callback renders it; it lives as long as the deck.
    RecordingChannel& channel() noexcept { return channel_; }

    // [main], before any play: plays start where `places` puts a call made
    // then, and end that many frames on. Without it a play starts at the
    // callback's next block, and its end is known only once it is heard.
    void placeOn(StreamPlaces& places) noexcept { places_ = &places; }

    // [main], while the device still runs: stops the channel and the
    // loader. From then on every recording does nothing and reports that it
    // is not playing.
    void close() noexcept;

private:
    friend class Recording;

    using Command = RecordingChannel::Command;

    // Under lock_:
    void startPlay(Recording& recording, std::uint64_t serial);
    void send(const Command& command);
    void markOver(std::uint64_t serial) noexcept;
    void decoded(Recording& recording, DecodeResult result);

    std::mutex lock_;
    std::atomic<bool> open_;
    int sampleRate_;
    RecordingChannel channel_;
    std::uint64_t lastSerial_ = 0;                  // under lock_
    std::uint64_t onChannelSerial_ = 0;             // under lock_: the last play sent
    std::uint64_t commandsSent_ = 0;                // under lock_
    std::shared_ptr<const DecodedAudio> onChannel_; // under lock_: what that play reads
    // Under lock_: recordings superseded on the channel, each with the count
    // of commands the callback must have taken before it no longer reads it.
    std::vector<std::pair<std::uint64_t, std::shared_ptr<const DecodedAudio>>> retired_;
    std::atomic<std::uint64_t> latestPlay_{0};     // the latest play asked for, by any recording
    std::atomic<std::uint64_t> stoppedThrough_{0}; // plays ended by stop, or that could not start
    StreamPlaces* places_ = nullptr;
    BackgroundLoader loader_; // last: stopped before the rest goes
};

} // namespace lw::audio
