#pragma once

#include "processes/UserInterfaceUpdate.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lw {

class ProcessThread;
class StopSignal;

// One run of a process: what its Run handler is given.
struct ProcessRun {
    ProcessThread& thread;
    StopSignal& stop;
};

// A process's thread. The owner (the window) creates one per instance, attaches
// the Run handler, and calls Start and Stop from its own thread; the run calls
// yield points through its StopSignal, and may post updates and stop itself.
//
// Start begins the Run handler from the top on a new thread with a fresh stop
// signal. If an earlier run of the same instance is still unwinding, the new
// thread first waits for it to end, so two runs of one instance never sound
// together; the caller never waits. Stop raises the current run's stop: the run
// ends at its next yield point (or instead of its next note call). Destroying
// the instance stops and joins its thread.
class ProcessThread {
public:
    using RunHandler = std::function<void(ProcessRun&)>;
    using UpdateHandler = std::function<void(ProcessThread&, const std::vector<UserInterfaceUpdate>&)>;

    explicit ProcessThread(std::string name);
    virtual ~ProcessThread();

    ProcessThread(const ProcessThread&) = delete;
    ProcessThread& operator=(const ProcessThread&) = delete;

    const std::string& name() const { return name_; }

    // Owner's thread, before the first Start.
    void attachRun(RunHandler handler);
    // Owner's thread, before the first Start. `poster` must outlive this instance.
    void attachUserInterfaceUpdate(UpdateHandler handler, UpdatePoster& poster);

    // Owner's thread.
    void Start();
    // Any thread, the run's own included. No effect when nothing runs.
    void Stop();
    // Any thread: a run has started and not yet ended.
    bool isRunning() const { return activeRuns_.load(std::memory_order_acquire) > 0; }

    // The run's thread: hands the owner's update handler one dictionary made of
    // `pairs` (a later pair wins over an earlier one with the same key). The
    // handler receives, on the poster's thread, every dictionary posted since
    // its last delivery, in posting order; a run that stops right after posting
    // still has its update delivered.
    void AddUserInterfaceUpdate(const UpdatePairs& pairs);

private:
    // Shared with delivery tasks so that a task running after the instance is
    // gone finds no receiver instead of a dangling one.
    struct UpdateChannel {
        std::mutex mutex;
        std::vector<UserInterfaceUpdate> pending;
        bool deliveryPosted = false;
        ProcessThread* receiver = nullptr; // cleared by the destructor
    };
    static void deliver(const std::shared_ptr<UpdateChannel>& channel);

    std::string name_;
    RunHandler run_;
    UpdateHandler updateHandler_;
    UpdatePoster* poster_ = nullptr;
    std::shared_ptr<UpdateChannel> updates_ = std::make_shared<UpdateChannel>();

    std::mutex control_; // guards currentStop_ and thread_
    std::shared_ptr<StopSignal> currentStop_;
    std::thread thread_;
    std::atomic<int> activeRuns_{0};
};

// The six process classes: each adds nothing to the thread but its name.
#define LW_PROCESS_CLASS(Name)                                                                                         \
    class Name final : public ProcessThread {                                                                          \
    public:                                                                                                            \
        using ProcessThread::ProcessThread;                                                                            \
    };
LW_PROCESS_CLASS(SlowDownSlow)
LW_PROCESS_CLASS(SlowDownMedium)
LW_PROCESS_CLASS(SlowDownFast)
LW_PROCESS_CLASS(InterruptedSlowDown)
LW_PROCESS_CLASS(SlowAndRestart)
LW_PROCESS_CLASS(SlowDownInBar)
#undef LW_PROCESS_CLASS

} // namespace lw
