#pragma once

#include "audio/LatencyBudget.h"
#include "audio/NoteTiming.h"
#include "audio/Sound.h"
#include "audio/Soundfonts.h"
#include "score/Clock.h"
#include "score/NotePlayer.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace lw::audio {

// The piano's synthesiser gain: three times FluidSynth's default, so that a
// bar sits level with the louder passages of the spoken recording at volume
// 40, and the two together still keep about 2 dB below full scale at the
// section's loudest moment (docs/benchmarks.md, "The piano's level").
inline constexpr double kDefaultPianoGain = 0.6;

struct AudioOptions {
    // The stream's rate and block, the sound server's buffer and the music's
    // lookahead; every timing figure follows from them (LatencyBudget).
    LatencyOptions timing;
    std::vector<std::filesystem::path> soundfontCandidates = defaultSoundfontCandidates();
    NoteTiming noteTiming = NoteTiming::SampleAccurate;
    double pianoGain = kDefaultPianoGain;
};

// The program's one audio device: the piano and the recording mixed into one
// stream. Construction never fails: without a device or a soundfont the engine
// goes on silent (note calls are still accepted, sounds report not playing) and
// problems() says what went wrong and what to do.
class AudioEngine {
public:
    // [main]
    explicit AudioEngine(AudioOptions options = {});
    // [main] Releases every note, halts the recording, closes the device.
    ~AudioEngine();

    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    // [any], for the engine's lifetime: the piano, General MIDI program 0 on
    // one channel. Each call is placed at its due time plus the budget's
    // placement; the music makes its calls the budget's lookahead ahead.
    NotePlayer& piano();

    // [any], for the engine's lifetime: the clock the piano's calls are
    // due on and the music should keep, the output stream's own time (the
    // steady clock's while there is no stream). See StreamTime.
    Clock& clock();

    // [main] Opens an audio file (MP3) as a sound; nullptr when it cannot
    // be read as audio. Only the file's header is read here: the recording is
    // decoded in full on a loader thread, and a play asked for before that
    // is done starts when it is (isPlaying is true meanwhile). A sound may
    // outlive the engine; it then does nothing.
    std::shared_ptr<Sound> openSound(const std::filesystem::path& file);

    // [main] One message per problem found when opening.
    const std::vector<std::string>& problems() const;
    bool deviceOpen() const;
    bool pianoLoaded() const;

    struct Stats {
        std::uint64_t notesQueued = 0;
        std::uint64_t notesDropped = 0; // the queue to the audio callback was full
        std::uint64_t blocksRendered = 0;
        std::uint64_t notesLate = 0; // applied after their place: due before the block that took them
        // Once the stream's line holds: the furthest a block began ahead of
        // it, and how often the line stepped to follow the stream.
        double furthestAheadOfLineMs = 0;
        std::uint64_t lineSteps = 0;
        // Once the piano's first frames were ready: the least rendered ahead
        // of the callback when a block began (infinite before), and the
        // blocks the piano was not ready for, played with a gap in it.
        double leastRenderedAheadMs = 0;
        std::uint64_t pianoBlocksShort = 0;
        // Blocks for which the callback waited for the piano's thread, and
        // the longest wait.
        std::uint64_t pianoBlocksWaited = 0;
        double longestPianoWaitMs = 0;
    };
    // [any]
    Stats stats() const;

    // [any] How long after its due time a note is placed in the output
    // stream (the sound server's buffer comes on top).
    double noteLatencySeconds() const;
    // [any] Every timing figure the engine uses.
    const LatencyBudget& budget() const;

    // [any], once the device has begun (NaN before, and without a
    // device): the frame of the output stream on which a note due at
    // `dueMicros` on clock() is placed, before the synthesiser's grid.
    double placedStreamFrame(double dueMicros) const;

    // [main] Waits until the device has taken the stream up to `afterSeconds`
    // past where a note due at `dueMicros` is placed, the sound server's
    // buffer on top: on the stream's own frames, so a machine that feeds the
    // device late waits longer. Bounded at half a second past that on the
    // steady clock, for a stalled device; false then, or once the mix has
    // faded out. True at once without a device.
    bool waitUntilHeard(double dueMicros, double afterSeconds) const;

    // [any], without waiting on a lock: the mix fades out within one
    // block and stays silent. For an end that cannot wait for the orderly one.
    void silenceNow() noexcept;

    // [main] Frames per second of the output stream (the requested
    // rate when no device is open).
    int sampleRate() const;

    // [main] Whether the audio callback's thread was granted a
    // real-time scheduling policy (false before its first block and
    // without a device).
    bool realtimeAudioThread() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace lw::audio
