#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace lw::bench {

// How long the machine itself stops: a thread at real-time priority (where
// the system allows it) sleeps a millisecond at a time and notes every
// wake-up that comes late by more than a few milliseconds. A virtual machine
// whose host takes its CPUs away stops every thread of it, the audio
// thread, the sound server and the music included, and no priority inside
// it helps; this tells such stalls apart from faults of the program.
class StallWatch {
public:
    struct Stall {
        double atSeconds; // from the watch's start
        double lengthMs;  // how late the wake-up came
    };

    // Main thread: starts watching.
    StallWatch();
    // Main thread: stops watching.
    ~StallWatch();

    StallWatch(const StallWatch&) = delete;
    StallWatch& operator=(const StallWatch&) = delete;

    // Main thread, after stop(): every stall noted, in order.
    void stop();
    const std::vector<Stall>& stalls() const { return stalls_; }
    bool realtime() const { return realtime_; }

    // Wake-ups later than this are stalls.
    static constexpr double kStallMs = 5.0;

private:
    void watch();

    std::atomic<bool> stopping_{false};
    bool realtime_ = false;
    std::vector<Stall> stalls_;
    std::thread thread_;
};

} // namespace lw::bench
