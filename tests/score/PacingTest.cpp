#include "score/Clock.h"
#include "score/Pacing.h"
#include "score/ProcessStopped.h"
#include "score/StopSignal.h"
#include "support/TestClocks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace lw::test {
namespace {

struct WaitCase {
    const char* name;
    std::int64_t delay;
    std::vector<double> readings; // the step start, then one per poll
    std::size_t pollsUntilReturn; // readings taken, the start included
    std::uint64_t yields;
    friend void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }
};

class WaitOnScriptedTime : public ::testing::TestWithParam<WaitCase> {};

TEST_P(WaitOnScriptedTime, ReturnsAtTheFirstPollAtWhichTheDelayHasPassed)
{
    const auto& c = GetParam();
    ScriptedClock clock(c.readings);
    StopSignal stop;
    waitStep(clock, stop, c.delay);
    EXPECT_EQ(clock.readingsTaken(), c.pollsUntilReturn);
    EXPECT_EQ(stop.yieldPointsPassed(), c.yields);
    EXPECT_EQ(clock.passes(), c.yields);
}

INSTANTIATE_TEST_SUITE_P(
    Pacing, WaitOnScriptedTime,
    ::testing::Values(
        WaitCase{"zero", 0, {5, 5, 9, 9}, 2, 0},
        WaitCase{"negative", -1, {5, 5, 9}, 2, 0},
        WaitCase{"NeverEarly", 175000, {1000, 1000, 50000, 175999.5, 176000, 176001}, 5, 3},
        WaitCase{"Overshoot", 175000, {0, 174999.999, 175000.001, 200000}, 3, 1},
        WaitCase{"ExactlyDue", 175000, {0, 175000}, 2, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Wait, OnVirtualTimeLastsExactlyItsDelayWithOneYield)
{
    VirtualClock clock;
    StopSignal stop;
    waitStep(clock, stop, 175000);
    EXPECT_EQ(clock.nowMicros(), 175000);
    EXPECT_EQ(stop.yieldPointsPassed(), 1u);
}

TEST(Wait, ThrowsAtItsFirstYieldPointOnceStopped)
{
    VirtualClock clock;
    StopSignal stop;
    stop.raise();
    EXPECT_THROW(waitStep(clock, stop, 10), ProcessStopped);
    EXPECT_NO_THROW(waitStep(clock, stop, 0)); // nothing left to wait: no yield point
}

TEST(Wait, OnTheRealClockNeverEndsEarly)
{
    SteadyClock clock;
    StopSignal stop;
    for (std::int64_t delay : {0, 1, 150, 250, 2000}) {
        const auto before = std::chrono::steady_clock::now();
        waitStep(clock, stop, delay);
        const auto waited = std::chrono::steady_clock::now() - before;
        EXPECT_GE(waited, std::chrono::microseconds(delay));
    }
}

TEST(Wait, AStopWakesALongWaitPromptly)
{
    SteadyClock clock;
    StopSignal stop;
    std::atomic<bool> ended{false};
    const auto started = std::chrono::steady_clock::now();
    std::thread process([&] {
        EXPECT_THROW(waitStep(clock, stop, 60'000'000), ProcessStopped);
        ended = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(ended);
    stop.raise();
    process.join();
    // Far below the minute it was asked to wait; generous for a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

} // namespace
} // namespace lw::test
