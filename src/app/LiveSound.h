#pragma once

#include "audio/AudioEngine.h"
#include "midi/NoteOutput.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace lw {

struct CommandLineOptions;

// The sound of the front ends that play live (the window and --play),
// opened one way for both: the audio engine with its device and piano, then
// the note output (the piano, or JACK MIDI under --midi-out). It also holds
// the emergency silence the signal watcher may use when the program does
// not end in time: engine and output are taken by whichever comes first,
// the watcher or the orderly close, and never released to the other.
class LiveSound {
public:
    // Main thread. Opens both; `say` tells each of the MIDI output's
    // problems. A --soundfont that did not load is a bad argument: it is
    // said on stderr and `refusedWith` is set to the exit status; nullptr
    // is returned then.
    static std::unique_ptr<LiveSound> open(const CommandLineOptions& options,
                                           std::function<void(const std::string&)> say, int& refusedWith);
    // Main thread: closes the output (if not yet closed), then the engine.
    ~LiveSound();

    LiveSound(const LiveSound&) = delete;
    LiveSound& operator=(const LiveSound&) = delete;

    audio::AudioEngine& engine() { return *engine_; }
    midi::NoteOutput& output() { return *output_; }

    // Main thread, after the last release: keeps the device playing until
    // the device has taken the releases (placed the note latency after they
    // were due): with `wholeTail`, until they have rung out; otherwise only
    // until they have begun to fade, so that a quit stays well within half
    // a second and the device's own fade as it closes takes the rest.
    void ringOut(bool wholeTail);

    // Main thread, after the last note call: lets the MIDI output's last
    // period out and closes it, before the engine goes.
    void closeOutput();

    // The signal watcher's thread: silences the piano and tells an
    // instrument on the MIDI output to stop, taking no lock.
    void silenceNow() noexcept;

private:
    LiveSound() = default;
    // Main thread: takes `slot` back from the watcher's reach; if the
    // watcher took it first, it is ending the program this moment, and
    // this waits for that rather than close a device under it.
    template <typename T>
    static void takeBack(std::atomic<T*>& slot);

    std::unique_ptr<audio::AudioEngine> engine_;
    std::unique_ptr<midi::NoteOutput> output_;
    std::atomic<audio::AudioEngine*> engineForWatcher_{nullptr};
    std::atomic<midi::NoteOutput*> outputForWatcher_{nullptr};
};

} // namespace lw
