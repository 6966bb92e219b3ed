#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

typedef struct _jack_client jack_client_t;
typedef struct _jack_port jack_port_t;

namespace lw::test {

// A MIDI event as the recorder received it: its bytes and the absolute frame
// it was placed on (the period's first frame plus its offset in the period).
struct ReceivedMidi {
    std::uint32_t frame = 0;
    std::array<std::uint8_t, 3> bytes{};
    std::uint8_t size = 0;
};

// One process cycle as the recorder saw it: its first frame and the steady
// clock when the callback ran, to measure the server's rate independently.
struct RecorderCycle {
    std::uint32_t frame = 0;
    std::int64_t steadyNanos = 0;
};

// A JACK client of the tests' own with one MIDI input, `<name>:in`, that keeps
// every event it receives with its absolute frame time. Its process callback
// writes into room set aside beforehand and never locks or allocates.
class JackRecorder {
public:
    // Main thread. Null when no server runs; `why` then says so.
    static std::unique_ptr<JackRecorder> open(const std::string& name, std::string& why);
    ~JackRecorder();

    JackRecorder(const JackRecorder&) = delete;
    JackRecorder& operator=(const JackRecorder&) = delete;

    // Main thread.
    std::string inputName() const;
    bool connectFrom(const std::string& outputPort);
    // Main thread: what has arrived so far, in order.
    std::vector<ReceivedMidi> events() const;
    std::vector<RecorderCycle> cycles() const;
    // Any thread: how many times a port was connected to the input.
    int connections() const { return connections_.load(); }
    // Any thread: the server went away.
    bool serverLost() const { return lost_.load(); }

private:
    JackRecorder() = default;
    static int onProcess(std::uint32_t frames, void* self) noexcept;
    static void onShutdown(void* self) noexcept;

    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
    static constexpr std::size_t kRoom = 1 << 18;
    std::unique_ptr<ReceivedMidi[]> events_ = std::make_unique<ReceivedMidi[]>(kRoom);
    std::atomic<std::size_t> eventCount_{0};
    std::unique_ptr<RecorderCycle[]> cycles_ = std::make_unique<RecorderCycle[]>(kRoom);
    std::atomic<std::size_t> cycleCount_{0};
    std::atomic<bool> lost_{false};
    std::atomic<int> connections_{0};
};

} // namespace lw::test
