// The thread that waits on a real clock asks for the priority that keeps its
// wake-ups on time on a busy machine.
#include "score/MusicThreadPriority.h"
#include "score/Clock.h"
#include "score/StopSignal.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace lw {
namespace {

struct Policy {
    int policy = -1;
    int nice = 0;
};

Policy policyOfThisThread()
{
    Policy p;
    sched_param param{};
    pthread_getschedparam(pthread_self(), &p.policy, &param);
    p.policy &= ~SCHED_RESET_ON_FORK;
    p.nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    return p;
}

bool raisingAllowed()
{
    rlimit limit{};
    return geteuid() == 0 || (getrlimit(RLIMIT_NICE, &limit) == 0 && limit.rlim_cur >= 20 - kMusicThreadNice);
}

// A clock of a device's kind: the steady clock's pace, not the steady clock.
class PacedClock final : public Clock {
public:
    double nowMicros() noexcept override { return steady_.nowMicros(); }
    void passTime(double dueMicros, StopSignal& stop) override { sleepForWhatIsLeft(*this, dueMicros, stop); }

private:
    SteadyClock steady_;
};

struct WaitCase {
    const char* clock;
    std::function<Clock*()> make;
};

class MusicThreadPriority : public ::testing::TestWithParam<WaitCase> {};

TEST_P(MusicThreadPriority, TheFirstWaitRaisesTheWaitingThreadAndOnlyIt)
{
    if (!raisingAllowed())
        GTEST_SKIP() << "this user may not lower a nice level (not root, RLIMIT_NICE below 30)";
    Policy before, after, other;
    std::thread waiter([&] {
        before = policyOfThisThread();
        std::unique_ptr<Clock> clock(GetParam().make());
        StopSignal stop;
        clock->passTime(clock->nowMicros() + 1000.0, stop);
        after = policyOfThisThread();
    });
    waiter.join();
    other = policyOfThisThread();
    ASSERT_GT(before.nice, kMusicThreadNice) << "the test's threads start at an ordinary priority";
    EXPECT_EQ(after.nice, kMusicThreadNice) << GetParam().clock;
    EXPECT_EQ(after.policy, SCHED_OTHER) << "no real-time policy: a run that ran long would starve the machine";
    EXPECT_EQ(other.nice, before.nice) << "the thread that started the waiter was raised too";
}

INSTANTIATE_TEST_SUITE_P(
    RealClocks, MusicThreadPriority,
    ::testing::Values(WaitCase{"steady", [] { return static_cast<Clock*>(new SteadyClock); }},
                      WaitCase{"paced like a device", [] { return static_cast<Clock*>(new PacedClock); }}),
    [](const auto& info) { return info.index == 0 ? std::string("Steady") : std::string("PacedLikeADevice"); });

} // namespace
} // namespace lw
