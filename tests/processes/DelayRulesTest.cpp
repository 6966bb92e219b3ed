// The delay arithmetic at its limits: a delay that grows without end stops
// at the top of the 64-bit range instead of wrapping round to a negative
// step, and a step never lasts zero or less.
#include "processes/DelayRules.h"
#include "processes/DrawnSlowDowns.h"
#include "processes/SteadySlowDown.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>

namespace lw::test {
namespace {

constexpr std::int64_t kTop = std::numeric_limits<std::int64_t>::max();

struct DelayCase {
    const char* name;
    std::int64_t (*rule)(std::int64_t);
    std::int64_t delay;
    std::int64_t expected;
    friend void PrintTo(const DelayCase& c, std::ostream* os) { *os << c.name; }
};

class DelayRule : public testing::TestWithParam<DelayCase> {};

TEST_P(DelayRule, GivesItsStepHeldWithinOneMicrosecondAndTheTopOfTheRange)
{
    EXPECT_EQ(GetParam().rule(GetParam().delay), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DelayRule,
    testing::Values(
        // The ordinary truncation, unchanged.
        DelayCase{"QuarterLongerTruncated", [](std::int64_t d) { return lengthened(d, 4.0); }, 218750, 273437},
        DelayCase{"SixteenthLongerTruncated", [](std::int64_t d) { return lengthened(d, 16.0); }, 175000, 185937},
        DelayCase{"QuarterShorterTruncated", shortenedByQuarter, 131250, 98437},
        // 2^62 lengthened by a quarter still fits; 8e18 (beyond 2^63 / 1.25) does not.
        DelayCase{"LongestThatStillFits", [](std::int64_t d) { return lengthened(d, 4.0); }, std::int64_t{1} << 62,
                  (std::int64_t{1} << 62) + (std::int64_t{1} << 60)},
        DelayCase{"PastTheRangeStaysAtTheTop", [](std::int64_t d) { return lengthened(d, 4.0); },
                  8'000'000'000'000'000'000, kTop},
        DelayCase{"AtTheTopStaysThere", [](std::int64_t d) { return lengthened(d, 16.0); }, kTop, kTop},
        // Just below 2^63: still a step of its own, not the top.
        DelayCase{"JustBelowTheTop", [](std::int64_t d) { return lengthened(d, 16.0); }, 8'000'000'000'000'000'000,
                  8'500'000'000'000'000'000},
        // A step of a microsecond shortened would last nothing.
        DelayCase{"ShortestNeverReachesZero", shortenedByQuarter, 1, 1},
        DelayCase{"ZeroBecomesOneMicrosecond", [](std::int64_t d) { return lengthened(d, 4.0); }, 0, 1},
        DelayCase{"NegativeBecomesOneMicrosecond", [](std::int64_t d) { return lengthened(d, 4.0); }, -5, 1},
        // The processes' own rules over the same arithmetic.
        DelayCase{"InterruptedLongerStaysAtTheTop", [](std::int64_t d) { return interruptedNextDelay(d, 1); }, kTop,
                  kTop},
        DelayCase{"RestartLongerStaysAtTheTop", [](std::int64_t d) { return restartNextDelay(d, 4); },
                  8'000'000'000'000'000'000, kTop}),
    [](const testing::TestParamInfo<DelayCase>& info) { return std::string(info.param.name); });

// Every steady rate, repeat after repeat far past any render: the delay
// grows, never falls, never wraps, and ends held at the top.
TEST(DelayRule, SteadyGrowthNeverWrapsAndEndsAtTheTop)
{
    for (const SteadyRate rate : {kSlowRate, kMediumRate, kFastRate}) {
        std::int64_t delay = kStartingDelay;
        for (int repeat = 0; repeat < 1000; ++repeat) {
            const std::int64_t next = lengthened(delay, rate.divisor);
            ASSERT_GE(next, delay) << "divisor " << rate.divisor << ", repeat " << repeat;
            delay = next;
        }
        EXPECT_EQ(delay, kTop) << "divisor " << rate.divisor;
    }
}

} // namespace
} // namespace lw::test
