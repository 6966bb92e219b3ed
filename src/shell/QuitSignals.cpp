#include "shell/QuitSignals.h"

#include <QMetaObject>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace lw {

namespace {

sigset_t quitSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

// Async-signal-safe output: the program may be stuck anywhere, stdio's lock included.
void writeAll(const char* text)
{
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, text, left);
        if (n <= 0 && errno != EINTR)
            return;
        if (n > 0) {
            text += n;
            left -= static_cast<std::size_t>(n);
        }
    }
}

} // namespace

void QuitSignals::block()
{
    const sigset_t set = quitSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

QuitSignals::QuitSignals(std::function<void()> silenceNow, std::chrono::milliseconds patience, QObject* parent)
    : QObject(parent)
    , silenceNow_(std::move(silenceNow))
    , patience_(patience)
{
    const sigset_t set = quitSignals();
    signalFd_ = ::signalfd(-1, &set, SFD_CLOEXEC);
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC);
    if (signalFd_ < 0 || wakeFd_ < 0) {
        std::fprintf(stderr, "loopwright10: SIGINT and SIGTERM cannot be watched (%s); quit with Ctrl+Q.\n",
                     std::strerror(errno));
        return;
    }
    watcher_ = std::thread([this] { watch(); });
}

QuitSignals::~QuitSignals()
{
    if (watcher_.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
        watcher_.join();
    }
    if (signalFd_ >= 0)
        ::close(signalFd_);
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
}

void QuitSignals::watch()
{
    using Clock = std::chrono::steady_clock;
    std::uint64_t received = 0;
    int lastSignal = 0;
    Clock::time_point deadline{};
    for (;;) {
        int timeoutMs = -1;
        if (answered_.load() < received) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                endWithoutAnswer(lastSignal);
            timeoutMs = static_cast<int>(left);
        }
        pollfd fds[2] = {{signalFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        if (::poll(fds, 2, timeoutMs) < 0 && errno != EINTR)
            return;
        if (fds[1].revents != 0)
            return; // the owner is going
        if (fds[0].revents == 0)
            continue;
        signalfd_siginfo info{};
        if (::read(signalFd_, &info, sizeof info) != static_cast<ssize_t>(sizeof info))
            continue;
        lastSignal = static_cast<int>(info.ssi_signo);
        // The patience runs from the first signal the main thread has not taken.
        if (answered_.load() == received)
            deadline = Clock::now() + patience_;
        const std::uint64_t number = ++received;
        QMetaObject::invokeMethod(
            this,
            [this, number, signal = lastSignal] {
                answered_.store(number);
                emit quitRequested(signal);
            },
            Qt::QueuedConnection);
    }
}

void QuitSignals::endWithoutAnswer(int signalNumber)
{
    if (silenceNow_)
        silenceNow_();
    // Time for the audio callback to fade the mix out before the device goes with the process.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const char* name = signalNumber == SIGINT ? "SIGINT" : signalNumber == SIGTERM ? "SIGTERM" : "a signal";
    char message[256];
    std::snprintf(message, sizeof message,
                  "loopwright10: %s received, but the program did not respond within %lld ms; the sound was "
                  "stopped and the program ends now, without its orderly close.\n",
                  name, static_cast<long long>(patience_.count()));
    writeAll(message);
    ::_exit(128 + signalNumber);
}

} // namespace lw
