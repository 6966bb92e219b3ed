#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace lw {

// The stop request of one run of a process. Raised by whoever stops the run
// (the stop handler, or the process itself); seen by the process at its next
// yield point, by the note lock before each of its note calls, and by a pacing
// wait that is sleeping, which it wakes at once.
class StopSignal {
public:
    // [any] Idempotent.
    void raise() noexcept;
    // [any]
    bool raised() const noexcept { return raised_.load(std::memory_order_acquire); }

    // [music] A yield point. Throws ProcessStopped once the
    // stop is raised, otherwise gives other threads a chance to run.
    void yieldPoint();

    // [music] Sleeps until `due` or until the stop is raised,
    // whichever comes first.
    void sleepUntil(std::chrono::steady_clock::time_point due);

    // How many yield points this run has passed (for tests and benchmarks).
    std::uint64_t yieldPointsPassed() const noexcept { return yields_.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> raised_{false};
    std::atomic<std::uint64_t> yields_{0};
    std::mutex sleepMutex_;
    std::condition_variable wake_;
};

} // namespace lw
