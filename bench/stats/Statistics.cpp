/*
 * Summary statistics that the benchmarks share: a nearest-rank percentile, absolute values and an
 * ordinary least-squares line fit. None of them keeps state, and the first two work on their own
 * copy of the input.
 */
#include "Statistics.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lw::bench {

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return std::numeric_limits<double>::quiet_NaN();
    std::sort(values.begin(), values.end());
    // Example: with five values and p = 0.5 the rank is ceil(2.5) = 3, the third smallest; p = 0
    // gives rank 0, which is raised to 1 below.
    const double rank = std::ceil(std::clamp(p, 0.0, 1.0) * static_cast<double>(values.size()));
    const auto index = static_cast<std::size_t>(std::max(rank, 1.0)) - 1;
    return values[std::min(index, values.size() - 1)];
}

std::vector<double> magnitudes(std::vector<double> values)
{
    for (double& v : values)
        v = std::abs(v);
    return values;
}

Line fitLine(const std::vector<double>& x, const std::vector<double>& y)
{
    const std::size_t count = std::min(x.size(), y.size());
    const double n = static_cast<double>(count);
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (std::size_t i = 0; i < count; ++i) {
        sx += x[i];
        sy += y[i];
        sxx += x[i] * x[i];
        sxy += x[i] * y[i];
    }
    // This is n times the sum of squared deviations of x, so it is zero when every x is equal; the
    // negated test also rejects NaN.
    const double spread = n * sxx - sx * sx;
    if (count < 2 || !(spread > 0)) {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        return {nan, nan};
    }
    Line line;
    line.rate = (n * sxy - sx * sy) / spread;
    line.offset = (sy - line.rate * sx) / n;
    return line;
}

} // namespace lw::bench
