#pragma once

#include "audio/BlockTimeLine.h"
#include "audio/LatencyBudget.h"
#include "midi/MidiQueue.h"
#include "score/NotePlayer.h"

#include <atomic>
#include <bitset>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

typedef struct _jack_client jack_client_t;
typedef struct _jack_port jack_port_t;

namespace lw::midi {

// A note player that sends every note call as a MIDI message through a JACK
// MIDI output port, placed at the frame on which the call's due time plus a
// short placement (two periods) falls. The music makes its calls a lookahead
// before they are due, so they are queued well ahead; a stop takes back
// those due after its moment, then sends the 128 releases, All Sound Off and
// All Notes Off. The process callback takes the messages from a lock-free
// queue; it never locks, allocates or logs.
//
// Due times are read on one of two clocks:
// - The server's own frames (`serverPacesMusic`), when this output is heard
//   alone: the music keeps the server's time (`serverMicros`, the clock a
//   ServerClock gives the music), so each call lands exactly its delay in
//   frames after the one before, whatever the server's pace against the
//   system clock. Whatever listens on the other end renders by those frames.
// - The steady clock, when the built-in piano plays too: it is mapped onto the
//   server's frames by a line fitted to the process cycles and then held (as
//   the piano does for its device), so callback jitter does not reach the
//   music; when the server's frames wander out of a band around the line, the
//   line steps after them.
class JackMidiOut final : public NotePlayer {
public:
    struct Options {
        std::string clientName = "loopwright10";
        int channel = 1; // 1..16
        // A program change 0 on the channel whenever the port gains a connection.
        bool programChangeOnConnect = true;
        // A port to connect to: its full name or a part only it has. Empty:
        // left unconnected, for jack_connect or a patchbay.
        std::string connectTo;
        // Every call goes out this long after its due time: never less than
        // two periods (LatencyBudget::midiPlacementSeconds). With the
        // built-in piano as well, the piano's placement, so both sound
        // together.
        double latencySeconds = 0.0;
        // How long before its due time the music makes each call: the room
        // for a late music thread and for the server's wander (a dummy
        // backend on a busy machine runs its periods up to tens of
        // milliseconds late), which the line then need not follow.
        double lookaheadSeconds = audio::LatencyBudget::of({}).lookaheadSeconds;
        // The music keeps the server's time: due times are readings of
        // `serverMicros()`, placed frame for frame. Otherwise they are on the
        // steady clock.
        bool serverPacesMusic = false;
    };

    struct Opened {
        std::unique_ptr<JackMidiOut> out; // null when there is no server
        std::string problem;              // one line for the user; may come with an out
    };

    // [main] Opens the client `loopwright10` with its port `midi_out`
    // on the running JACK server (never starts one) and connects it.
    static Opened open(const Options& options);

    // [main] finish(), if not done yet.
    ~JackMidiOut() override;

    // [main] Once, after the last call: waits for delivery (bounded)
    // and closes the client, waiting for the server's answer a bounded time.
    // False when the server did not answer (stopped, not gone): the client
    // is then left for the server to drop when this process ends.
    bool finish() noexcept;

    JackMidiOut(const JackMidiOut&) = delete;
    JackMidiOut& operator=(const JackMidiOut&) = delete;

    // [any] Notes outside 0..127 are ignored; velocities are clamped
    // to 0..127. Calls are sent in the order made, their due times never
    // running backwards.
    void PlayNote(std::int64_t note, std::int64_t velocity) override;
    // [any] `dueMicros` on the music's clock (see above).
    void PlayNoteAt(std::int64_t note, std::int64_t velocity, double dueMicros) override;
    // [any]
    double lookaheadMicros() const override { return lookaheadMicros_; }
    // [any], under the note lock: messages due after `dueMicros` that have
    // not gone out are taken back, and the sweep's 128 releases that follow
    // are sent at once (its own calls for them are then passed over).
    void withdrawAfter(double dueMicros) override;
    // [any] All Sound Off and All Notes Off on the channel, after the
    // sweep's releases.
    void sweepEnded(double dueMicros) override;

    // [any] but [jack]. Waits until every message queued
    // so far has gone out in a period that the server has finished, at most
    // `bound`; true when it has.
    bool waitDelivered(std::chrono::milliseconds bound);

    // [any] (the signal watcher), when the program is ending without the
    // main thread: what was queued for after now is taken back, then the 128
    // releases, All Sound Off and All Notes Off, now; then waits for them to
    // go out (bounded). A caller stuck holding the
    // queue's turn is waited for 100 ms at most; then nothing is sent.
    // True when the ending went out.
    bool endNow() noexcept;

    // [any] The server shut down or threw the client out.
    bool serverLost() const noexcept { return lost_.load(std::memory_order_acquire); }
    // [any] The port's full name ("loopwright10:midi_out").
    const std::string& portName() const noexcept { return portName_; }
    // [any] The constant latency added to every due time.
    double latencySeconds() const noexcept { return latencySeconds_; }
    // [any] The frame line has been fitted and is now held (at once
    // when the server paces the music: there is no line).
    bool timingSettled() const noexcept { return settled_.load(std::memory_order_acquire); }
    // [any] Due times are on the server's clock, `serverMicros()`.
    bool serverPacesMusic() const noexcept { return serverPaces_; }
    // [any] but [jack]. The server's time in microseconds:
    // its frame count at its nominal rate (not a reading of the steady
    // clock). Never runs backwards. Once the server is lost it goes on at
    // the steady clock's pace from its last reading.
    double serverMicros();
    // [any] The rate of the held line, in frames per second of the steady clock.
    double framesPerSecond() const noexcept { return framesPerSecond_.load(std::memory_order_acquire); }

    // [any] What the callback has done, for the benchmark.
    struct Counts {
        std::uint64_t cycles = 0;
        std::uint64_t sent = 0;
        std::uint64_t late = 0;    // strikes due before the period they went out in
        std::uint64_t dropped = 0; // queue full
        // Periods whose frames the server moved past without running this
        // client's cycle (an overrun: the server, or this client's thread,
        // fell behind the period).
        std::uint64_t periodsSkipped = 0;
        // Periods in which the server had wandered out of the band around
        // the held line, and the line stepped after it.
        std::uint64_t lineSteps = 0;
        std::int64_t callbackNanos = 0;    // time spent in the callback, summed
        std::int64_t maxCallbackNanos = 0; // the longest single callback
    };
    Counts counts() const noexcept;

private:
    JackMidiOut(jack_client_t* client, jack_port_t* port, const Options& options);

    static int onProcess(std::uint32_t frames, void* self) noexcept;
    static void onShutdown(int code, const char* reason, void* self) noexcept;
    static void onConnect(std::uint32_t a, std::uint32_t b, int connect, void* self) noexcept;
    int process(std::uint32_t frames) noexcept;
    void send(const MidiMessage& message);
    // Under producerLock_: a release withdrawAfter has already sent.
    bool alreadyReleased(std::int64_t note, std::int64_t velocity);
    // Under producerLock_: the 128 releases in order; All Sound Off and All
    // Notes Off.
    void sendReleases(std::int64_t dueNanos);
    void sendControllersOff(std::int64_t dueNanos);
    std::int64_t stamp(const double* dueMicros);
    std::string connect(const std::string& wanted);
    // [main], once, right after activation.
    void anchorOnTheCycles();
    bool close(std::chrono::milliseconds bound) noexcept;

    jack_client_t* client_;
    jack_port_t* port_;
    std::string portName_;
    int channel_;
    bool programChangeOnConnect_;
    bool serverPaces_;
    double nanosPerFrame_ = 0;
    double framesPerMicro_ = 0;
    std::int64_t latencyFrames_ = 0;
    // The server's frame when the output opened, and its time then.
    std::uint32_t anchorFrame_ = 0;
    double anchorMicros_ = 0;

    // The server's time as callers read it.
    std::mutex serverTimeLock_;
    std::uint32_t readFrame_ = 0;    // the server's last frame estimate seen
    std::uint64_t readSince_ = 0;    // frames from the anchor to it
    double lastServerMicros_ = 0;    // the last reading given out
    double steadyAtLastReading_ = 0; // the steady clock then
    double latencySeconds_;
    std::int64_t latencyNanos_;
    double lookaheadMicros_;

    MidiQueue queue_{4096};
    // Callers (and the connection notice) take turns as the queue's producer;
    // the process callback never takes this lock.
    std::mutex producerLock_;
    std::int64_t lastDueNanos_ = 0;  // under producerLock_
    std::bitset<128> releasedAhead_; // under producerLock_: sent by withdrawAfter, the sweep's call to come
    std::string awaitedNotice_;      // under producerLock_: the input connect() joined, its notice not yet seen

    // Process callback state.
    audio::BlockTimeLine clock_;
    std::uint32_t nextFrame_ = 0;        // the server's frame the next period should start on
    std::uint32_t periodFrame_ = 0;      // the last period's first frame
    std::int64_t periodSinceAnchor_ = 0; // frames from the anchor to it
    bool anchorSeen_ = false;            // periodSinceAnchor_ counts from the final anchor
    std::atomic<bool> anchored_{false};  // anchorFrame_ is final
    std::atomic<std::uint64_t> cycles_{0};
    std::atomic<std::uint64_t> sentCount_{0};
    std::atomic<std::uint64_t> lastSendCycle_{0}; // the cycle that wrote the latest message
    std::atomic<std::uint64_t> late_{0};
    std::atomic<std::uint64_t> periodsSkipped_{0};
    std::atomic<std::uint64_t> dropped_{0};
    std::atomic<std::int64_t> callbackNanos_{0};
    std::atomic<std::int64_t> maxCallbackNanos_{0};
    std::atomic<std::uint64_t> lineSteps_{0};
    std::atomic<bool> settled_{false};
    std::atomic<double> framesPerSecond_{0};

    std::atomic<bool> lost_{false};
    bool closed_ = false;
};

// [main] The MIDI input ports of the running JACK server that a MIDI
// output could be connected to, or `problem` set when there is no server.
struct MidiInputs {
    std::vector<std::string> ports;
    std::string problem;
};
MidiInputs listMidiInputs();

} // namespace lw::midi
