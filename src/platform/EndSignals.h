#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace lw {

// The one way every front end ends on a signal. SIGINT, SIGTERM and SIGHUP
// are read by a thread of their own, so that they are heard while the main
// thread is busy or stuck. The first signal asks the front end to end, as
// its stop does. If the front end has not ended within the patience, or a
// second signal comes first, the watcher silences what it can without
// waiting on a lock, says so on stderr and ends the program at once with
// status 128 + the signal's number. A signal that comes before any front
// end has said how to answer ends the program at once, with that status:
// nothing has begun that needs an orderly end.
//
// Threads: block() and everything else run on the main thread; the two
// answers run on the watcher's.
class EndSignals {
public:
    static constexpr std::chrono::milliseconds kPatience{2000};

    // Main thread, first thing in main, before any other thread exists:
    // blocks the three signals for this thread and every thread made after,
    // so that they reach only the watcher.
    static void block();

    // Main thread, after block(). Starts the watcher.
    explicit EndSignals(std::chrono::milliseconds patience = kPatience);
    // Main thread: the front end has ended in order. Stops and joins the
    // watcher; from here a signal no longer ends the program early.
    ~EndSignals();

    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

    // Main thread. How the front end is asked to end from now on:
    // `askToEnd` runs on the watcher's thread at the first signal and must
    // only ask (set a flag, post an event), never wait. Empty: a signal ends
    // the program at once.
    void answerWith(std::function<void(int signalNumber)> askToEnd);
    // Main thread. What is silenced before an early exit: `silenceNow` runs
    // on the watcher's thread and must not wait on any lock. Empty: nothing.
    void silenceWith(std::function<void()> silenceNow);

    // Any thread: the first signal received, 0 while none has come.
    int signalNumber() const { return first_.load(); }
    // Any thread: 128 + the first signal once one has come, else `otherwise`.
    int exitStatus(int otherwise) const;

    // Main thread: waits up to `timeout` for a signal; true once one has come.
    bool waitFor(std::chrono::milliseconds timeout);

    // The signal as a user knows it: "Ctrl+C" for SIGINT, else its name.
    static std::string nameOf(int signalNumber);

private:
    enum class Why { NothingBegun, SecondSignal, NoAnswer };
    void watch();
    [[noreturn]] void endNow(int signalNumber, Why why);

    std::chrono::milliseconds patience_;
    int signalFd_ = -1;
    int wakeFd_ = -1;
    std::atomic<int> first_{0};

    // Guards the two answers while the main thread replaces them; the
    // watcher only tries it before an early exit.
    std::mutex answersMutex_;
    std::function<void(int)> askToEnd_;
    std::function<void()> silenceNow_;

    std::mutex waitMutex_;
    std::condition_variable signalled_;

    std::thread watcher_;
};

} // namespace lw
