/*
 * Tests waitUntil(clock, stop, due). It polls the clock and returns the reading that ended the
 * wait. Each poll that falls short of the due time leads to one passTime on the clock and one
 * yield point on the stop signal. Scripted readings check the polling rule exactly, virtual time
 * checks the single jump, and the steady clock checks that real waits are never short and that a
 * stop wakes a long wait.
 */
#include "score/Pacing.h"
#include "score/Clock.h"
#include "score/ProcessStopped.h"
#include "score/StopSignal.h"
#include "support/TestClocks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace lw::test {
namespace {

struct WaitCase {
    // Name shown for the case when a test fails.
    const char* name;
    double due;
    std::vector<double> readings; // one per poll
    // How many readings waitUntil should take before returning; readings after that are never
    // read.
    std::size_t pollsUntilReturn;
    std::uint64_t yields;
    double returned; // the reading that ended the wait
    friend void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }
};

class WaitOnScriptedTime : public ::testing::TestWithParam<WaitCase> {};

TEST_P(WaitOnScriptedTime, ReturnsAtTheFirstPollAtWhichTheDelayHasPassed)
{
    const auto& c = GetParam();
    ScriptedClock clock(c.readings);
    StopSignal stop;
    // All four checks must agree: the returned reading, the readings taken, and yields equal to
    // passes, one pass for each poll short of due.
    EXPECT_EQ(waitUntil(clock, stop, c.due), c.returned);
    EXPECT_EQ(clock.readingsTaken(), c.pollsUntilReturn);
    EXPECT_EQ(stop.yieldPointsPassed(), c.yields);
    EXPECT_EQ(clock.passes(), c.yields);
}

// NeverEarly traced: with due 176000, the readings 1000, 50000 and 175999.5 fall short, giving
// three yields; the fourth reading, 176000, ends the wait after 4 polls. DueInThePast: the first
// reading, 5, is already past due 4, so it returns 5 with no yield.
INSTANTIATE_TEST_SUITE_P(
    Pacing, WaitOnScriptedTime,
    ::testing::Values(WaitCase{"DueNow", 5, {5, 9, 9}, 1, 0, 5}, WaitCase{"DueInThePast", 4, {5, 9}, 1, 0, 5},
                      WaitCase{"NeverEarly", 176000, {1000, 50000, 175999.5, 176000, 176001}, 4, 3, 176000},
                      WaitCase{"Overshoot", 175000, {174999.999, 175000.001, 200000}, 2, 1, 175000.001},
                      WaitCase{"ExactlyDue", 175000, {175000}, 1, 0, 175000}),
    [](const auto& info) { return std::string(info.param.name); });

// Virtual time reaches the due time in one pass, so one yield point and an exact end.
TEST(Wait, OnVirtualTimeLastsExactlyItsDelayWithOneYield)
{
    VirtualClock clock;
    StopSignal stop;
    EXPECT_EQ(waitUntil(clock, stop, 175000), 175000);
    EXPECT_EQ(clock.nowMicros(), 175000);
    EXPECT_EQ(stop.yieldPointsPassed(), 1u);
}

TEST(Wait, ThrowsAtItsFirstYieldPointOnceStopped)
{
    VirtualClock clock;
    StopSignal stop;
    stop.raise();
    EXPECT_THROW(waitUntil(clock, stop, 10), ProcessStopped);
    // A due time of 0 is already past, so no yield point is reached and the raised stop is never
    // checked.
    EXPECT_NO_THROW(waitUntil(clock, stop, 0)); // nothing left to wait: no yield point
}

TEST(Wait, OnTheRealClockNeverEndsEarly)
{
    SteadyClock clock;
    StopSignal stop;
    // Delays from 0 to 2000 µs, each measured independently with std::chrono.
    for (std::int64_t delay : {0, 1, 150, 250, 2000}) {
        const auto before = std::chrono::steady_clock::now();
        waitUntil(clock, stop, clock.nowMicros() + static_cast<double>(delay));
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
        // 60e6 µs is one minute; the wait must end by throwing once the stop is raised.
        EXPECT_THROW(waitUntil(clock, stop, clock.nowMicros() + 60e6), ProcessStopped);
        ended = true;
    });
    // The 20 ms give the thread time to enter its wait before the stop is raised.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(ended);
    stop.raise();
    process.join();
    // Far below the minute it was asked to wait; generous for a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

} // namespace
} // namespace lw::test
