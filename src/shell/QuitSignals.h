#pragma once

#include <QObject>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

namespace lw {

// SIGINT and SIGTERM, read by a thread of their own so that they are heard
// even while the main thread is busy or stuck. Each signal asks the main
// thread to quit (quitRequested, delivered through the event loop). If the
// main thread has not taken the request within the patience (2 s), the
// watcher silences the sound as far as it can without waiting on any lock,
// says so on stderr and ends the program at once with status 128 + the
// signal's number.
//
// block() must run first thing in main, before any thread starts, so that
// every thread inherits the blocked mask and the signals reach only the
// watcher.
class QuitSignals final : public QObject {
    Q_OBJECT
public:
    // Main thread, before any other thread exists. Blocks SIGINT and SIGTERM
    // for this thread and all threads made after.
    static void block();

    // Main thread, after block(), once the application object exists.
    // Starts the watcher. `silenceNow` runs on the watcher thread when the
    // main thread does not answer; it must not wait on a lock.
    explicit QuitSignals(std::function<void()> silenceNow = {},
                         std::chrono::milliseconds patience = std::chrono::seconds(2), QObject* parent = nullptr);
    // Main thread. Stops and joins the watcher.
    ~QuitSignals() override;

    // Main thread: the number of signals received whose request the main
    // thread has taken.
    std::uint64_t answered() const { return answered_.load(); }

signals:
    // Main thread, once per signal received.
    void quitRequested(int signalNumber);

private:
    void watch();
    [[noreturn]] void endWithoutAnswer(int signalNumber);

    std::function<void()> silenceNow_;
    std::chrono::milliseconds patience_;
    int signalFd_ = -1;
    int wakeFd_ = -1;
    std::atomic<std::uint64_t> answered_{0};
    std::thread watcher_;
};

} // namespace lw
