/*
 * Opens a JACK client with one MIDI input and, from the real-time process callback, records each
 * cycle's first frame with a steady-clock time and each incoming MIDI event's absolute frame and
 * first bytes. The callback writes into fixed arrays of kRoom slots and publishes how many are
 * filled with release stores on two counters. events() and cycles() acquire those counters on the
 * main thread and copy exactly that many slots. A port-connect callback counts connections that
 * touch the input, and the shutdown callback only sets a flag.
 */
#include "midi/recorder/JackRecorder.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <chrono>

namespace lw::test {

std::unique_ptr<JackRecorder> JackRecorder::open(const std::string& name, std::string& why)
{
    // Built with new because the constructor is private, so make_unique cannot reach it.
    std::unique_ptr<JackRecorder> r(new JackRecorder);
    jack_status_t status{};
    // JackNoStartServer makes a missing server fail the open instead of launching one; the
    // environment variable only shapes the message.
    r->client_ = jack_client_open(name.c_str(), JackNoStartServer, &status);
    if (!r->client_) {
        const char* server = std::getenv("JACK_DEFAULT_SERVER");
        why = std::string("no JACK server named \"") + (server ? server : "default") +
              "\" is running (the tests' fixture starts one: scripts/jack-test-server.sh start NAME)";
        return nullptr;
    }
    r->port_ = jack_port_register(r->client_, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    // The callbacks get the raw object pointer; the destructor closes the client before the member
    // arrays are freed, so no callback writes into freed room.
    jack_set_process_callback(r->client_, &JackRecorder::onProcess, r.get());
    jack_on_shutdown(r->client_, &JackRecorder::onShutdown, r.get());
    jack_set_port_connect_callback(
        r->client_,
        [](jack_port_id_t a, jack_port_id_t b, int connect, void* self) {
            auto* rec = static_cast<JackRecorder*>(self);
            // Only connect events count, and only when either end is this input; disconnects are
            // ignored.
            if (connect &&
                (jack_port_by_id(rec->client_, a) == rec->port_ || jack_port_by_id(rec->client_, b) == rec->port_))
                rec->connections_.fetch_add(1);
        },
        r.get());
    // On either failure r is destroyed on return, and its destructor closes the client that did
    // open.
    if (!r->port_ || jack_activate(r->client_) != 0) {
        why = "the recorder could not register or activate its MIDI input";
        return nullptr;
    }
    return r;
}

JackRecorder::~JackRecorder()
{
    if (client_)
        jack_client_close(client_);
}

std::string JackRecorder::inputName() const
{
    // The full client:port name, the form jack_connect expects.
    return jack_port_name(port_);
}

bool JackRecorder::connectFrom(const std::string& outputPort)
{
    // True only when jack_connect returns 0.
    return jack_connect(client_, outputPort.c_str(), jack_port_name(port_)) == 0;
}

std::vector<ReceivedMidi> JackRecorder::events() const
{
    // The acquire load pairs with the callback's release store, so the first n slots are fully
    // written; later slots may still be changing and are not copied.
    const std::size_t n = eventCount_.load(std::memory_order_acquire);
    return {events_.get(), events_.get() + n};
}

std::vector<RecorderCycle> JackRecorder::cycles() const
{
    const std::size_t n = cycleCount_.load(std::memory_order_acquire);
    return {cycles_.get(), cycles_.get() + n};
}

int JackRecorder::onProcess(std::uint32_t frames, void* self) noexcept
{
    auto* r = static_cast<JackRecorder*>(self);
    // Taken once per cycle, so cycle frames can be set against real elapsed time.
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    // The frame at the start of this period, the base for every event offset below.
    const jack_nframes_t first = jack_last_frame_time(r->client_);
    std::size_t c = r->cycleCount_.load(std::memory_order_relaxed);
    // After kRoom (262144) cycles, later ones are dropped rather than wrapped.
    if (c < kRoom) {
        r->cycles_[c] = {first, now};
        r->cycleCount_.store(c + 1, std::memory_order_release);
    }
    void* buffer = jack_port_get_buffer(r->port_, frames);
    const std::uint32_t count = jack_midi_get_event_count(buffer);
    std::size_t n = r->eventCount_.load(std::memory_order_relaxed);
    // The same limit holds for events: those past it in this or later cycles are lost.
    for (std::uint32_t i = 0; i < count && n < kRoom; ++i) {
        jack_midi_event_t event;
        // An event that cannot be read is skipped without using a slot.
        if (jack_midi_event_get(&event, buffer, i) != 0)
            continue;
        ReceivedMidi& into = r->events_[n];
        // Example: a period starting at frame 48000 with an event at offset 12 records frame
        // 48012.
        into.frame = first + event.time;
        // Longer messages keep only their first three bytes; size says how many were kept.
        into.size = static_cast<std::uint8_t>(event.size < 3 ? event.size : 3);
        for (std::uint8_t b = 0; b < into.size; ++b)
            into.bytes[b] = event.buffer[b];
        ++n;
    }
    // One release store per cycle publishes all of its events at once.
    r->eventCount_.store(n, std::memory_order_release);
    return 0;
}

void JackRecorder::onShutdown(void* self) noexcept
{
    static_cast<JackRecorder*>(self)->lost_.store(true);
}

} // namespace lw::test
