/*
 * Watches SIGINT, SIGTERM and SIGHUP on a thread of its own, reading them from a signalfd and
 * woken for shutdown by an eventfd. The first signal is stored in first_, wakes any waitFor()
 * caller and is handed to the askToEnd answer. From then on each poll's timeout counts down the
 * patience. Its expiry, or a second signal, calls endNow(), which silences only if it can take the
 * answers' lock without waiting, pauses for the fade, writes with write(2) and calls _exit with
 * 128 plus the signal. If either descriptor cannot be made, the signals are unblocked again.
 */
#include "platform/EndSignals.h"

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

// The one set used by block(), by the signalfd and by the unblock on failure, so all three always
// name the same signals.
sigset_t endSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

// Plain write(2): on the way out the main thread may be stuck anywhere,
// inside stdio's lock included.
void writeAll(const char* text)
{
    std::size_t left = std::strlen(text);
    // Loops over partial writes and retries EINTR; any other failure gives up quietly, since
    // stderr is the only place left to report to.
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

// Time for the audio callback to fade the mix out before the device goes
// with the process.
constexpr auto kFadeBeforeExit = std::chrono::milliseconds(50);

} // namespace

void EndSignals::block()
{
    const sigset_t set = endSignals();
    // The mask is per thread and inherited by threads made later, which is why this must come
    // before any other thread exists; a signalfd only receives signals that are blocked.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

EndSignals::EndSignals(std::chrono::milliseconds patience)
    : patience_(patience)
{
    const sigset_t set = endSignals();
    signalFd_ = ::signalfd(-1, &set, SFD_CLOEXEC);
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC);
    if (signalFd_ < 0 || wakeFd_ < 0) {
        // Blocked and unread, the signals would be lost: let them act as
        // they would without the watcher.
        std::fprintf(stderr,
                     "loopwright10: SIGINT, SIGTERM and SIGHUP cannot be watched (%s); they end the "
                     "program without its orderly close.\n",
                     std::strerror(errno));
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        return;
    }
    // Started only once both descriptors are valid, since watch() polls both.
    watcher_ = std::thread([this] { watch(); });
}

EndSignals::~EndSignals()
{
    if (watcher_.joinable()) {
        // Makes the eventfd readable, so the watcher's poll returns even with an infinite timeout
        // and the join can finish.
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
        watcher_.join();
    }
    if (signalFd_ >= 0)
        ::close(signalFd_);
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
}

void EndSignals::answerWith(std::function<void(int)> askToEnd)
{
    std::lock_guard lock(answersMutex_);
    askToEnd_ = std::move(askToEnd);
}

void EndSignals::silenceWith(std::function<void()> silenceNow)
{
    std::lock_guard lock(answersMutex_);
    silenceNow_ = std::move(silenceNow);
}

int EndSignals::exitStatus(int otherwise) const
{
    // SIGINT (2) gives 130; SIGTERM (15) gives 143.
    const int signal = first_.load();
    return signal != 0 ? 128 + signal : otherwise;
}

bool EndSignals::waitFor(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(waitMutex_);
    // The predicate covers a signal that came before the wait began; first_ is stored under
    // waitMutex_, so the notify cannot slip in between this check and the sleep.
    return signalled_.wait_for(lock, timeout, [this] { return first_.load() != 0; });
}

std::string EndSignals::nameOf(int signalNumber)
{
    switch (signalNumber) {
    case SIGINT: return "Ctrl+C";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "signal " + std::to_string(signalNumber);
    }
}

void EndSignals::watch()
{
    using Clock = std::chrono::steady_clock;
    // Read only once first_ is nonzero, and it is set before first_ is.
    Clock::time_point deadline{};
    for (;;) {
        int timeoutMs = -1;
        if (first_.load() != 0) {
            // Rounded up, so 0.4 ms left polls for 1 ms instead of 0 and spinning; at 0 or below
            // the program ends here.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                endNow(first_.load(), Why::NoAnswer);
            timeoutMs = static_cast<int>(left);
        }
        pollfd fds[2] = {{signalFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        // EINTR loops back to work out the timeout again.
        if (::poll(fds, 2, timeoutMs) < 0 && errno != EINTR)
            return;
        // The wake-up is checked first: once the destructor asks, a signal that arrives at the
        // same moment is left unread.
        if (fds[1].revents != 0)
            return; // the front end has ended
        // A poll that timed out with no signal loops back, where left is now 0 or less.
        if (fds[0].revents == 0)
            continue;
        signalfd_siginfo info{};
        if (::read(signalFd_, &info, sizeof info) != static_cast<ssize_t>(sizeof info))
            continue;
        const int signal = static_cast<int>(info.ssi_signo);
        // Any second signal, even a different one, ends at once, and the status then uses the
        // second signal's number.
        if (first_.load() != 0)
            endNow(signal, Why::SecondSignal);

        deadline = Clock::now() + patience_;
        {
            // Published under the wait mutex, for the reason given in waitFor().
            std::lock_guard lock(waitMutex_);
            first_.store(signal);
        }
        signalled_.notify_all();
        std::function<void(int)> askToEnd;
        {
            // Copied under the lock and called outside it, so the main thread can replace the
            // answer meanwhile and endNow's try_lock is not blocked by a running answer.
            std::lock_guard lock(answersMutex_);
            askToEnd = askToEnd_;
        }
        if (!askToEnd)
            endNow(signal, Why::NothingBegun);
        // Only asks; the next poll then waits at most the patience.
        askToEnd(signal);
    }
}

void EndSignals::endNow(int signalNumber, Why why)
{
    bool silenced = false;
    // try_lock, not lock: the main thread may hold the mutex in answerWith or silenceWith, and
    // waiting here could hang the exit. If it is held, nothing is silenced and there is no fade.
    if (answersMutex_.try_lock()) {
        if (silenceNow_) {
            silenceNow_();
            silenced = true;
        }
        // Left locked: the program ends here.
    }
    if (silenced)
        std::this_thread::sleep_for(kFadeBeforeExit);
    const std::string name = nameOf(signalNumber);
    // snprintf truncates to fit rather than overflowing.
    char message[320];
    if (why == Why::NothingBegun)
        std::snprintf(message, sizeof message, "loopwright10: %s received before anything had begun; ending.\n",
                      name.c_str());
    else if (why == Why::SecondSignal)
        std::snprintf(message, sizeof message,
                      "loopwright10: %s came while the program was ending; it ends now, without its orderly "
                      "close (sound silenced, no unfinished file left).\n",
                      name.c_str());
    else
        std::snprintf(message, sizeof message,
                      "loopwright10: %s received, but the program did not respond within %lld ms; it ends now, "
                      "without its orderly close (sound silenced, no unfinished file left).\n",
                      name.c_str(), static_cast<long long>(patience_.count()));
    // write(2) rather than stdio, since the main thread may hold stdio's lock.
    writeAll(message);
    ::_exit(128 + signalNumber);
}

} // namespace lw
