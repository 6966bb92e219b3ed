#include "midi/JackMidiOut.h"

#include "audio/SteadyNanos.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

namespace lw::midi {

namespace {

constexpr const char* kPortName = "midi_out";

// How long the close waits for the server's answer: a server that runs its
// periods answers within a few of them, even on a busy machine; one that
// has stopped running them gets a short look only.
constexpr std::chrono::milliseconds kCloseBound{1000};
constexpr std::chrono::milliseconds kCloseBoundStopped{200};
// A server that runs no period for this long has stopped.
constexpr std::chrono::milliseconds kStoppedAfter{100};

// JACK prints its own complaints (a missing server socket, for one) on
// standard error; the program says what matters in one line of its own.
void quiet(const char*)
{
}

// Null with `problem` set when no client could be opened.
jack_client_t* openClient(const std::string& name, std::string& problem)
{
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);
    jack_status_t status{};
    jack_client_t* client = jack_client_open(name.c_str(), JackNoStartServer, &status);
    // A server that is there but slow to answer (a busy machine) gets a
    // second chance; one that is not there fails at once, every time.
    if (!client && !(status & JackServerFailed))
        client = jack_client_open(name.c_str(), JackNoStartServer, &status);
    if (!client)
        problem = (status & JackServerFailed)
                      ? "no JACK server is running: start one (jackd, or PipeWire's JACK with pw-jack) and try again"
                      : "the JACK server did not take the client (status 0x" +
                            [&] {
                                char hex[16];
                                std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(status));
                                return std::string(hex);
                            }() +
                            "); check it with jack_lsp and try again";
    return client;
}

struct PortList {
    const char** names;
    explicit PortList(const char** n)
        : names(n)
    {
    }
    ~PortList()
    {
        if (names)
            jack_free(names);
    }
    PortList(const PortList&) = delete;
    PortList& operator=(const PortList&) = delete;
};

// MIDI inputs on the server, but not those of `self` (a client's own).
std::vector<std::string> midiInputsOf(jack_client_t* client, const std::string& self)
{
    std::vector<std::string> ports;
    PortList list(jack_get_ports(client, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput));
    for (const char** p = list.names; p && *p; ++p) {
        const std::string name = *p;
        if (name.rfind(self + ":", 0) != 0)
            ports.push_back(name);
    }
    return ports;
}

} // namespace

MidiInputs listMidiInputs()
{
    std::string problem;
    jack_client_t* client = openClient("loopwright10", problem);
    if (!client)
        return {{}, problem};
    MidiInputs inputs{midiInputsOf(client, jack_get_client_name(client)), {}};
    jack_client_close(client);
    return inputs;
}

JackMidiOut::Opened JackMidiOut::open(const Options& options)
{
    std::string problem;
    jack_client_t* client = openClient(options.clientName, problem);
    if (!client)
        return {nullptr, problem + "; playing on the built-in piano"};
    jack_port_t* port = jack_port_register(client, kPortName, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    if (!port) {
        jack_client_close(client);
        return {nullptr, "the JACK server refused a MIDI output port; playing on the built-in piano"};
    }
    std::unique_ptr<JackMidiOut> out(new JackMidiOut(client, port, options));
    if (jack_activate(client) != 0) {
        return {nullptr, "the JACK server would not run the MIDI output; playing on the built-in piano"};
    }
    out->anchorOnTheCycles();
    if (!options.connectTo.empty())
        problem = out->connect(options.connectTo);
    return {std::move(out), problem};
}

JackMidiOut::JackMidiOut(jack_client_t* client, jack_port_t* port, const Options& options)
    : client_(client)
    , port_(port)
    , portName_(jack_port_name(port))
    , channel_(std::clamp(options.channel, 1, 16))
    , programChangeOnConnect_(options.programChangeOnConnect)
    , serverPaces_(options.serverPacesMusic)
    , clock_(1.0) // replaced below, once the server's rate and period are known
{
    const double rate = jack_get_sample_rate(client);
    const double period = jack_get_buffer_size(client) / rate;
    nanosPerFrame_ = 1e9 / rate;
    framesPerMicro_ = rate * 1e-6;
    latencySeconds_ = std::max(options.latencySeconds, audio::LatencyBudget::midiPlacementSeconds(period));
    latencyNanos_ = static_cast<std::int64_t>(std::llround(latencySeconds_ * 1e9));
    latencyFrames_ = static_cast<std::int64_t>(std::llround(latencySeconds_ * rate));
    lookaheadMicros_ = std::max(options.lookaheadSeconds, latencySeconds_) * 1e6;
    clock_ = audio::BlockTimeLine(rate, audio::LatencyBudget::midiLineTuning(lookaheadMicros_ * 1e-6, period));
    framesPerSecond_.store(rate, std::memory_order_release);
    settled_.store(serverPaces_, std::memory_order_release);

    // The server's time is its own frame count: a clock of its own, not the
    // steady clock's, so anything that mixes the two shows at once.
    anchorFrame_ = jack_frame_time(client);
    anchorMicros_ = static_cast<double>(anchorFrame_) / framesPerMicro_;
    readFrame_ = anchorFrame_;
    lastServerMicros_ = anchorMicros_;
    steadyAtLastReading_ = static_cast<double>(audio::steadyNanos()) * 1e-3;

    jack_set_process_callback(client, &JackMidiOut::onProcess, this);
    jack_on_info_shutdown(
        client, [](jack_status_t code, const char* reason, void* self) { onShutdown(code, reason, self); }, this);
    jack_set_port_connect_callback(client, &JackMidiOut::onConnect, this);
}

void JackMidiOut::anchorOnTheCycles()
{
    // Before activation PipeWire's JACK counts jack_frame_time() on another
    // clock than its process cycles' frames: the anchor taken then would put
    // every message far in the future. Taken again once a cycle has run.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (cycles_.load(std::memory_order_acquire) == 0 && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::lock_guard reading(serverTimeLock_);
    anchorFrame_ = jack_frame_time(client_);
    anchorMicros_ = static_cast<double>(anchorFrame_) / framesPerMicro_;
    readFrame_ = anchorFrame_;
    lastServerMicros_ = anchorMicros_;
    anchored_.store(true, std::memory_order_release);
}

JackMidiOut::~JackMidiOut()
{
    finish();
}

bool JackMidiOut::finish() noexcept
{
    if (closed_)
        return true;
    // The last messages are waited for in slices: a server that runs no
    // period in a whole slice is stopped, not slow, and its answer to the
    // close will not come either.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(latencySeconds_ * 1000) + 250);
    bool running = true;
    while (!serverLost() && std::chrono::steady_clock::now() < deadline) {
        const std::uint64_t cyclesBefore = cycles_.load(std::memory_order_acquire);
        if (waitDelivered(kStoppedAfter))
            break;
        if (cycles_.load(std::memory_order_acquire) == cyclesBefore) {
            running = false;
            break;
        }
    }
    return close(running ? kCloseBound : kCloseBoundStopped);
}

bool JackMidiOut::close(std::chrono::milliseconds bound) noexcept
{
    if (closed_)
        return true;
    closed_ = true;
    // A client the server has already let go of is closed all the same: the
    // library frees its side without waiting for the server. One the server
    // does not answer (stopped, not gone) would wait without end: the close
    // runs on a thread of its own, waited for `bound`. Past it the client is
    // left open; the server drops it when this process ends and its socket
    // closes with it.
    struct Closing {
        std::mutex lock;
        std::condition_variable done;
        bool closed = false;
    };
    try {
        auto closing = std::make_shared<Closing>();
        std::thread([closing, client = client_] {
            jack_client_close(client);
            const std::lock_guard hold(closing->lock);
            closing->closed = true;
            closing->done.notify_all();
        }).detach();
        std::unique_lock hold(closing->lock);
        return closing->done.wait_for(hold, bound, [&] { return closing->closed; });
    } catch (...) {
        // No thread to close on: close here, as before.
        jack_client_close(client_);
        return true;
    }
}

std::string JackMidiOut::connect(const std::string& wanted)
{
    const auto inputs = midiInputsOf(client_, jack_get_client_name(client_));
    std::vector<std::string> matches;
    if (std::find(inputs.begin(), inputs.end(), wanted) != inputs.end())
        matches.push_back(wanted);
    else
        for (const auto& name : inputs)
            if (name.find(wanted) != std::string::npos)
                matches.push_back(name);
    if (matches.empty())
        return "no JACK MIDI input matches \"" + wanted + "\" (see loopwright10 --list-midi-outputs); " + portName_ +
               " is left unconnected";
    if (matches.size() > 1) {
        std::string all;
        for (const auto& m : matches)
            all += (all.empty() ? "" : ", ") + m;
        return "\"" + wanted + "\" matches several JACK MIDI inputs (" + all + "); give more of the name. " +
               portName_ + " is left unconnected";
    }
    // The program change goes out from here, stamped ahead of any note: the
    // server's notice of this connection can come after the music has queued
    // its first chord (PipeWire's JACK, a busy jackd). The notice, when it
    // comes, is passed over.
    if (programChangeOnConnect_) {
        const std::lock_guard turn(producerLock_);
        awaitedNotice_ = matches.front();
    }
    if (jack_connect(client_, portName_.c_str(), matches.front().c_str()) != 0) {
        const std::lock_guard turn(producerLock_);
        awaitedNotice_.clear();
        return "could not connect " + portName_ + " to " + matches.front();
    }
    if (programChangeOnConnect_) {
        const std::lock_guard turn(producerLock_);
        send(programChange(channel_, 0, stamp(nullptr)));
    }
    return {};
}

double JackMidiOut::serverMicros()
{
    const std::lock_guard reading(serverTimeLock_);
    const double steady = static_cast<double>(audio::steadyNanos()) * 1e-3;
    double now;
    if (serverLost()) {
        // The client's view of the server may be gone with it: the music
        // goes on at the steady clock's pace.
        now = lastServerMicros_ + (steady - steadyAtLastReading_);
    } else {
        // The server's estimate of its current frame, between periods, may
        // step back a little when a period comes late; time holds then.
        const std::uint32_t frame = jack_frame_time(client_);
        const auto ahead = static_cast<std::int32_t>(frame - readFrame_);
        if (ahead > 0) {
            readSince_ += static_cast<std::uint32_t>(ahead);
            readFrame_ = frame;
        }
        now = anchorMicros_ + static_cast<double>(readSince_) / framesPerMicro_;
    }
    lastServerMicros_ = std::max(now, lastServerMicros_);
    steadyAtLastReading_ = steady;
    return lastServerMicros_;
}

std::int64_t JackMidiOut::stamp(const double* dueMicros)
{
    // Under the producer lock: never before the last message, so the queue
    // stays in time order.
    const std::int64_t due = dueMicros      ? static_cast<std::int64_t>(std::llround(*dueMicros * 1000.0))
                             : serverPaces_ ? static_cast<std::int64_t>(std::llround(serverMicros() * 1000.0))
                                            : audio::steadyNanos();
    lastDueNanos_ = std::max(due, lastDueNanos_);
    return lastDueNanos_;
}

void JackMidiOut::send(const MidiMessage& message)
{
    if (!queue_.push(message))
        dropped_.fetch_add(1, std::memory_order_relaxed);
}

bool JackMidiOut::alreadyReleased(std::int64_t note, std::int64_t velocity)
{
    if (velocity > 0) {
        releasedAhead_.reset(); // music again: the stop's sweep is over
        return false;
    }
    if (!releasedAhead_.test(static_cast<std::size_t>(note)))
        return false;
    releasedAhead_.reset(static_cast<std::size_t>(note));
    return true;
}

void JackMidiOut::PlayNote(std::int64_t note, std::int64_t velocity)
{
    if (note < 0 || note > 127)
        return;
    const std::lock_guard turn(producerLock_);
    if (alreadyReleased(note, velocity))
        return;
    send(noteMessage(channel_, static_cast<int>(note), static_cast<int>(std::clamp<std::int64_t>(velocity, 0, 127)),
                     stamp(nullptr)));
}

void JackMidiOut::PlayNoteAt(std::int64_t note, std::int64_t velocity, double dueMicros)
{
    if (note < 0 || note > 127)
        return;
    const std::lock_guard turn(producerLock_);
    if (alreadyReleased(note, velocity))
        return;
    send(noteMessage(channel_, static_cast<int>(note), static_cast<int>(std::clamp<std::int64_t>(velocity, 0, 127)),
                     stamp(&dueMicros)));
}

void JackMidiOut::withdrawAfter(double dueMicros)
{
    const std::lock_guard turn(producerLock_);
    const auto cut = static_cast<std::int64_t>(std::llround(dueMicros * 1000.0));
    if (queue_.withdrawAfter(cut))
        lastDueNanos_ = std::min(lastDueNanos_, cut);
    else
        dropped_.fetch_add(1, std::memory_order_relaxed);
    // The stop's sweep yields after each release, and on a busy machine its
    // 128 calls can stretch over tens of milliseconds: the releases it will
    // make go out now, all stamped with the stop's moment and in the sweep's
    // order, and its own calls then find them sent.
    sendReleases(stamp(&dueMicros));
    releasedAhead_.set();
}

void JackMidiOut::sweepEnded(double dueMicros)
{
    const std::lock_guard turn(producerLock_);
    releasedAhead_.reset();
    sendControllersOff(stamp(&dueMicros));
}

void JackMidiOut::sendReleases(std::int64_t dueNanos)
{
    for (int note = 0; note < 128; ++note)
        send(noteMessage(channel_, note, 0, dueNanos));
}

void JackMidiOut::sendControllersOff(std::int64_t dueNanos)
{
    send(controlChange(channel_, kAllSoundOff, 0, dueNanos));
    send(controlChange(channel_, kAllNotesOff, 0, dueNanos));
}

bool JackMidiOut::waitDelivered(std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!serverLost()) {
        // Delivered once the queue is empty and a later period has begun:
        // the server finishes a period's whole graph before starting the next.
        if (queue_.empty() && sentCount_.load(std::memory_order_acquire) == 0)
            return true; // nothing ever sent
        if (queue_.empty() && cycles_.load(std::memory_order_acquire) > lastSendCycle_.load(std::memory_order_acquire))
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

bool JackMidiOut::endNow() noexcept
{
    std::unique_lock turn(producerLock_, std::defer_lock);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    while (!turn.try_lock()) {
        if (std::chrono::steady_clock::now() >= giveUp)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // What was queued ahead for after now is taken back; the ending follows
    // what is due before.
    const std::int64_t now =
        serverPaces_ ? static_cast<std::int64_t>(std::llround(serverMicros() * 1000.0)) : audio::steadyNanos();
    if (queue_.withdrawAfter(now))
        lastDueNanos_ = std::min(lastDueNanos_, now);
    const std::int64_t due = stamp(nullptr);
    sendReleases(due);
    sendControllersOff(due);
    turn.unlock();
    return waitDelivered(std::chrono::milliseconds(static_cast<int>(latencySeconds_ * 1000) + 250));
}

JackMidiOut::Counts JackMidiOut::counts() const noexcept
{
    Counts c;
    c.cycles = cycles_.load(std::memory_order_relaxed);
    c.sent = sentCount_.load(std::memory_order_relaxed);
    c.late = late_.load(std::memory_order_relaxed);
    c.periodsSkipped = periodsSkipped_.load(std::memory_order_relaxed);
    c.dropped = dropped_.load(std::memory_order_relaxed);
    c.lineSteps = lineSteps_.load(std::memory_order_relaxed);
    c.callbackNanos = callbackNanos_.load(std::memory_order_relaxed);
    c.maxCallbackNanos = maxCallbackNanos_.load(std::memory_order_relaxed);
    return c;
}

int JackMidiOut::onProcess(std::uint32_t frames, void* self) noexcept
{
    return static_cast<JackMidiOut*>(self)->process(frames);
}

void JackMidiOut::onShutdown(int, const char*, void* self) noexcept
{
    static_cast<JackMidiOut*>(self)->lost_.store(true, std::memory_order_release);
}

void JackMidiOut::onConnect(std::uint32_t a, std::uint32_t b, int connect, void* self) noexcept
{
    // A notification thread, not the process callback: it may take the
    // producer lock like any caller.
    auto* out = static_cast<JackMidiOut*>(self);
    if (!connect || !out->programChangeOnConnect_)
        return;
    jack_port_t* const from = jack_port_by_id(out->client_, a);
    jack_port_t* const to = jack_port_by_id(out->client_, b);
    if (from != out->port_ && to != out->port_)
        return;
    jack_port_t* const other = from == out->port_ ? to : from;
    const std::lock_guard turn(out->producerLock_);
    if (!out->awaitedNotice_.empty() && other && out->awaitedNotice_ == jack_port_name(other)) {
        out->awaitedNotice_.clear(); // connect() has sent its program change
        return;
    }
    out->send(programChange(out->channel_, 0, out->stamp(nullptr)));
}

int JackMidiOut::process(std::uint32_t frames) noexcept
{
    const std::int64_t start = audio::steadyNanos();
    const std::uint64_t cycle = cycles_.load(std::memory_order_relaxed) + 1;
    const std::uint32_t first = jack_last_frame_time(client_);
    // Where this period starts in the server's time; a period the server
    // skipped (an overrun) still moved its frames on.
    const bool anchored = anchored_.load(std::memory_order_acquire);
    periodSinceAnchor_ = !anchored      ? 0
                         : !anchorSeen_ ? static_cast<std::int32_t>(first - anchorFrame_)
                                        : periodSinceAnchor_ + static_cast<std::uint32_t>(first - periodFrame_);
    anchorSeen_ = anchored;
    periodFrame_ = first;
    // Frames the server moved past without a cycle (none but after an
    // overrun; a wrapped count is no overrun).
    const std::uint32_t skipped = cycle > 1 && first - nextFrame_ < (1u << 24) ? first - nextFrame_ : 0;
    if (skipped > 0 && frames > 0)
        periodsSkipped_.fetch_add((skipped + frames - 1) / frames, std::memory_order_relaxed);
    if (!serverPaces_) {
        if (skipped > 0)
            clock_.blockStarted(start - static_cast<std::int64_t>(std::llround(skipped * nanosPerFrame_)),
                                static_cast<int>(skipped));
        clock_.blockStarted(start, static_cast<int>(frames));
    }
    nextFrame_ = first + frames;

    void* buffer = jack_port_get_buffer(port_, frames);
    jack_midi_clear_buffer(buffer);
    bool wrote = false;
    while (const MidiMessage* m = queue_.front()) {
        const double at =
            serverPaces_ ? std::round((static_cast<double>(m->dueNanos) * 1e-3 - anchorMicros_) * framesPerMicro_) +
                               static_cast<double>(latencyFrames_ - periodSinceAnchor_)
                         : std::round(clock_.framesFromBlockStart(m->dueNanos + latencyNanos_));
        if (at >= frames)
            break; // a later period's
        // Strikes only: a stop's release a little late (its sweep yields
        // between calls) is not heard as time.
        if (at < 0 && (m->bytes[0] & 0xF0) == 0x90 && m->bytes[2] > 0)
            late_.fetch_add(1, std::memory_order_relaxed);
        const auto offset = static_cast<std::uint32_t>(std::max(at, 0.0));
        if (jack_midi_event_write(buffer, offset, m->bytes.data(), m->size) != 0) {
            // The port's buffer is full: the rest goes out next period.
            break;
        }
        queue_.pop();
        sentCount_.fetch_add(1, std::memory_order_relaxed);
        wrote = true;
    }
    if (wrote)
        lastSendCycle_.store(cycle, std::memory_order_release);
    if (!serverPaces_) {
        settled_.store(clock_.holding(), std::memory_order_release);
        lineSteps_.store(clock_.steps(), std::memory_order_relaxed);
        framesPerSecond_.store(clock_.framesPerSecond(), std::memory_order_release);
    }
    cycles_.store(cycle, std::memory_order_release);

    const std::int64_t spent = audio::steadyNanos() - start;
    callbackNanos_.fetch_add(spent, std::memory_order_relaxed);
    if (spent > maxCallbackNanos_.load(std::memory_order_relaxed))
        maxCallbackNanos_.store(spent, std::memory_order_relaxed);
    return 0;
}

} // namespace lw::midi
