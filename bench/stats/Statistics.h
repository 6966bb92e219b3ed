#pragma once

#include <vector>

// The statistics every benchmark reports, defined once so that a p99 means
// the same in each.
namespace lw::bench {

// The nearest-rank percentile: the smallest value that at least the share
// `p` (0 to 1) of the values do not exceed; the value at rank ceil(p * n)
// of the sorted list, rank 1 at least. p = 0.5 is the lower median, p = 1
// the largest. NaN for an empty list.
double percentile(std::vector<double> values, double p);

// The values' magnitudes, for percentiles of how far off either way.
std::vector<double> magnitudes(std::vector<double> values);

// y = offset + rate * x.
struct Line {
    double offset = 0;
    double rate = 0;
    double at(double x) const { return offset + rate * x; }
};

// The least-squares line through (x[i], y[i]). Both NaN when the points do
// not fix a line: fewer than two, or all at one x. The lists have one
// length (the shorter one's points are used).
Line fitLine(const std::vector<double>& x, const std::vector<double>& y);

} // namespace lw::bench
