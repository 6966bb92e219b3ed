// The benchmarks' one percentile (nearest rank) and one line fit, on lists
// whose answers are known.
#include "Statistics.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lw::bench {
namespace {

// One nearest-rank case: the list, the fraction p from 0 to 1, and the list element expected back.
struct PercentileCase {
    const char* name;
    std::vector<double> values;
    double p;
    double expected;
};

// Lets gtest print a failing case by its name instead of its raw bytes.
void PrintTo(const PercentileCase& c, std::ostream* os)
{
    *os << c.name;
}

class Percentile : public testing::TestWithParam<PercentileCase> {};

TEST_P(Percentile, IsTheValueAtTheNearestRank)
{
    const PercentileCase& c = GetParam();
    // Exact equality holds because nearest rank returns an element of the list, with no
    // interpolation between two values.
    EXPECT_EQ(percentile(c.values, c.p), c.expected);
}

const std::vector<double> kOneToHundred = [] {
    std::vector<double> v;
    // Descending order, so a result read by index from the unsorted list would be wrong; P99 of
    // 100 values is rank ceil(0.99 * 100) = 99, giving 99.
    for (int i = 100; i >= 1; --i) // unsorted on purpose
        v.push_back(i);
    return v;
}();

INSTANTIATE_TEST_SUITE_P(KnownLists, Percentile,
                         testing::Values(PercentileCase{"OneValueIsEveryPercentile", {7}, 0.99, 7},
                                         PercentileCase{"OneValueAtZero", {7}, 0.0, 7},
                                         PercentileCase{"MedianOfAnOddList", {5, 1, 3}, 0.5, 3},
                                         PercentileCase{"MedianOfAnEvenListIsTheLower", {4, 1, 3, 2}, 0.5, 2},
                                         PercentileCase{"P99OfOneToHundred", kOneToHundred, 0.99, 99},
                                         PercentileCase{"P50OfOneToHundred", kOneToHundred, 0.5, 50},
                                         PercentileCase{
                                             "P99OfTenIsTheLargest", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0.99, 10},
                                         PercentileCase{"MaxIsTheLargest", {-3, 8, 2}, 1.0, 8},
                                         PercentileCase{"ZeroIsTheSmallest", {-3, 8, 2}, 0.0, -3},
                                         PercentileCase{"SignedValuesKeepTheirSign", {-5, -4, -1}, 0.5, -4}),
                         [](const testing::TestParamInfo<PercentileCase>& info) { return info.param.name; });

TEST(PercentileOfNothing, IsNotANumber)
{
    // An empty list gives NaN for any p instead of an element.
    EXPECT_TRUE(std::isnan(percentile({}, 0.5)));
    EXPECT_TRUE(std::isnan(percentile({}, 0.99)));
    EXPECT_TRUE(std::isnan(percentile({}, 1.0)));
}

TEST(Magnitudes, AreTheValuesWithoutTheirSign)
{
    // Magnitudes keep order and length; -9 becomes 9, the largest, so the 1.0 percentile is 9.
    EXPECT_EQ(magnitudes({-2, 0, 3}), (std::vector<double>{2, 0, 3}));
    EXPECT_EQ(percentile(magnitudes({-9, 1, 2}), 1.0), 9);
    EXPECT_TRUE(magnitudes({}).empty());
}

TEST(FitLine, FindsAnExactLine)
{
    // The points lie exactly on y = 5 + 2x, so at(10) is 5 + 2 * 10 = 25.
    const Line line = fitLine({0, 1, 2, 3}, {5, 7, 9, 11});
    EXPECT_DOUBLE_EQ(line.rate, 2.0);
    EXPECT_DOUBLE_EQ(line.offset, 5.0);
    EXPECT_DOUBLE_EQ(line.at(10), 25.0);
}

TEST(FitLine, SplitsSymmetricNoiseEvenly)
{
    // y = 1 + 0.5 x, each point off by +1 or -1 in a pattern that sums to
    // nothing and does not tilt the line.
    const Line line = fitLine({0, 1, 2, 3}, {2, 0.5, 1, 3.5});
    // The offsets +1, -1, -1, +1 also sum to zero when weighted by x - 1.5 (-1.5 + 0.5 - 0.5 +
    // 1.5), so least squares returns the line exactly; the tolerance only absorbs rounding.
    EXPECT_NEAR(line.rate, 0.5, 1e-12);
    EXPECT_NEAR(line.offset, 1.0, 1e-12);
}

TEST(FitLine, OfTooFewPointsIsNotANumber)
{
    for (const auto& [x, y] : std::vector<std::pair<std::vector<double>, std::vector<double>>>{
             {{}, {}}, {{1}, {2}}, {{3, 3, 3}, {1, 2, 3}}}) {
        const Line line = fitLine(x, y);
        EXPECT_TRUE(std::isnan(line.rate)) << x.size();
        EXPECT_TRUE(std::isnan(line.offset)) << x.size();
    }
}

} // namespace
} // namespace lw::bench
