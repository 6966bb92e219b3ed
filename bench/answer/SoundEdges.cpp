#include "SoundEdges.h"

#include <algorithm>
#include <cmath>

namespace lw::bench {

namespace {

// Hann weights: a window's level then barely ripples with where the
// periods of a low note fall in it.
std::vector<double> hann(std::size_t window)
{
    std::vector<double> weights(window);
    for (std::size_t i = 0; i < window; ++i)
        weights[i] = 0.5 - 0.5 * std::cos(2.0 * 3.14159265358979323846 * (static_cast<double>(i) + 0.5) /
                                          static_cast<double>(window));
    return weights;
}

// The level, in dB, of Hann windows every `hop` frames from `from` while
// whole windows fit before `to`.
std::vector<double> levels(const std::vector<float>& samples, std::size_t from, std::size_t to,
                           const std::vector<double>& weights, std::size_t hop)
{
    std::vector<double> db;
    const std::size_t window = weights.size();
    double total = 0;
    for (double w : weights)
        total += w;
    to = std::min(to, samples.size());
    for (std::size_t start = from; start + window <= to; start += hop) {
        double energy = 0;
        for (std::size_t i = 0; i < window; ++i)
            energy += weights[i] * static_cast<double>(samples[start + i]) * samples[start + i];
        db.push_back(10.0 * std::log10(energy / total + 1e-12));
    }
    return db;
}

// How much louder than the level at its middle a window reads over a
// steady fall of `dbPerFrame`.
double windowExcess(const std::vector<double>& weights, double dbPerFrame)
{
    double total = 0, weighted = 0;
    const double middle = static_cast<double>(weights.size()) / 2.0;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        total += weights[i];
        weighted += weights[i] * std::pow(10.0, -dbPerFrame * (static_cast<double>(i) + 0.5 - middle) / 10.0);
    }
    return 10.0 * std::log10(weighted / total);
}

// Least squares over points (k, y[k]) for k in [first, last], from prefix sums.
struct Sums {
    std::vector<double> n, x, y, xx, xy, yy;
    explicit Sums(const std::vector<double>& values)
    {
        const std::size_t size = values.size() + 1;
        for (auto* v : {&n, &x, &y, &xx, &xy, &yy})
            v->assign(size, 0.0);
        for (std::size_t k = 0; k < values.size(); ++k) {
            const double kk = static_cast<double>(k);
            n[k + 1] = n[k] + 1;
            x[k + 1] = x[k] + kk;
            y[k + 1] = y[k] + values[k];
            xx[k + 1] = xx[k] + kk * kk;
            xy[k + 1] = xy[k] + kk * values[k];
            yy[k + 1] = yy[k] + values[k] * values[k];
        }
    }
    struct Fit {
        double slope, offset, squaredError;
    };
    Fit fit(std::size_t first, std::size_t last) const
    {
        const auto d = [&](const std::vector<double>& v) { return v[last + 1] - v[first]; };
        const double count = d(n), mx = d(x) / count, my = d(y) / count;
        const double sxx = d(xx) - count * mx * mx;
        const double sxy = d(xy) - count * mx * my;
        const double syy = d(yy) - count * my * my;
        const double slope = sxx > 0 ? sxy / sxx : 0.0;
        return {slope, my - slope * mx, std::max(0.0, syy - slope * sxy)};
    }
};

} // namespace

std::optional<double> firstOnset(const std::vector<float>& samples, int sampleRate, std::size_t from, std::size_t to)
{
    to = std::min(to, samples.size());
    if (from >= to)
        return std::nullopt;
    const std::size_t ms = static_cast<std::size_t>(sampleRate) / 1000;
    float floor = 0;
    for (std::size_t i = from >= 20 * ms ? from - 20 * ms : 0; i < from; ++i)
        floor = std::max(floor, std::abs(samples[i]));
    const float coarse = std::max(4.0f * floor, 1e-3f);
    std::size_t found = from;
    while (found < to && std::abs(samples[found]) <= coarse)
        ++found;
    if (found >= to)
        return std::nullopt;
    float peak = 0;
    for (std::size_t i = found; i < std::min(to, found + 30 * ms); ++i)
        peak = std::max(peak, std::abs(samples[i]));
    const float fine = std::min(coarse, std::max(2.0f * floor, 0.02f * peak));
    // Back from the crossing to the end of the last quiet half millisecond.
    const std::size_t quietRun = ms / 2;
    const std::size_t lowest = from >= 10 * ms ? from - 10 * ms : 0;
    std::size_t quiet = 0;
    std::size_t onset = found;
    for (std::size_t i = found; i-- > lowest;) {
        if (std::abs(samples[i]) <= fine) {
            if (++quiet >= quietRun)
                break;
        } else {
            quiet = 0;
            onset = i;
        }
    }
    return static_cast<double>(onset);
}

namespace {

// The corner where a level (in dB, one value a window, `perMs` windows a
// millisecond) that held begins to fall: the first window 6 dB under the
// loudest of the 80 ms before it, then the corner of the best two-line fit
// over the 150 ms up to it; in windows from the first.
std::optional<double> cornerOfFall(const std::vector<double>& db, const std::vector<double>& weights, std::size_t hop,
                                   std::size_t perMs)
{
    const std::size_t reference = 80 * perMs;
    const std::size_t leastBefore = 5 * perMs;
    std::size_t fallen = db.size();
    for (std::size_t k = leastBefore; k < db.size(); ++k) {
        const std::size_t first = k >= reference ? k - reference : 0;
        const double loudest =
            *std::max_element(db.begin() + static_cast<long>(first), db.begin() + static_cast<long>(k));
        if (db[k] < loudest - 6.0) {
            fallen = k;
            break;
        }
    }
    if (fallen >= db.size())
        return std::nullopt;
    const std::size_t lo = fallen >= 150 * perMs ? fallen - 150 * perMs : 0;
    const std::size_t hi = fallen;
    const Sums sums(db);
    const std::size_t leastPoints = 4;
    // The windows that straddle the corner are left out of both lines
    // (half a window each side), so that each line is fitted to one kind of
    // sound only and the corner is where they meet.
    const std::size_t half = weights.size() / hop / 2;
    if (hi < lo + 2 * (half + leastPoints))
        return std::nullopt;
    double best = INFINITY, corner = NAN;
    // The corner is chosen by the two lines' fit; then the line before it is
    // fitted to its last 30 ms only: a struck chord's level still builds
    // with its reverb for tens of milliseconds, and a line through that
    // would meet the fall too early.
    const std::size_t flat = 30 * perMs;
    for (std::size_t split = lo + half + leastPoints; split + half + leastPoints <= hi; ++split) {
        const std::size_t flatEnd = split - half;
        const std::size_t flatStart = flatEnd >= lo + flat ? flatEnd - flat : lo;
        const Sums::Fit before = sums.fit(flatStart, flatEnd);
        Sums::Fit after = sums.fit(split + half, hi);
        const double cost = sums.fit(lo, flatEnd).squaredError + after.squaredError;
        if (cost < best) {
            best = cost;
            // A window's energy over a steady fall in dB reads louder than
            // the level at its middle, by this much.
            after.offset -= windowExcess(weights, -after.slope / static_cast<double>(hop));
            const double slopes = before.slope - after.slope;
            const double meet = slopes > 1e-9 ? (after.offset - before.offset) / slopes : static_cast<double>(split);
            corner = std::clamp(meet, static_cast<double>(lo), static_cast<double>(hi));
        }
    }
    return corner;
}

} // namespace

std::optional<double> releaseStart(const std::vector<float>& samples, int sampleRate, std::size_t from, std::size_t to)
{
    const std::size_t window = static_cast<std::size_t>(sampleRate) * 40 / 1000;
    const std::size_t hop = static_cast<std::size_t>(sampleRate) / 2000;
    // The windows reach back one window before `from`: the level there is
    // the sustained sound's, and a release right after `from` still has
    // some of it before its corner.
    const std::size_t base = from >= window ? from - window : 0;
    const std::vector<double> weights = hann(window);
    const std::optional<double> corner = cornerOfFall(levels(samples, base, to, weights, hop), weights, hop, 2);
    if (!corner)
        return std::nullopt;
    // A window's level is its middle's.
    return static_cast<double>(base) + *corner * static_cast<double>(hop) + static_cast<double>(window) / 2.0;
}

std::optional<double> releaseStartAgainst(const std::vector<float>& heard, const std::vector<float>& unreleased,
                                          int sampleRate, std::size_t from, std::size_t to)
{
    const std::size_t window = static_cast<std::size_t>(sampleRate) * 10 / 1000;
    const std::size_t hop = static_cast<std::size_t>(sampleRate) / 2000;
    const std::size_t base = from >= 5 * window ? from - 5 * window : 0;
    const std::vector<double> weights = hann(window);
    to = std::min(to, unreleased.size());
    std::vector<double> db = levels(heard, base, to, weights, hop);
    const std::vector<double> without = levels(unreleased, base, to, weights, hop);
    db.resize(std::min(db.size(), without.size()));
    for (std::size_t k = 0; k < db.size(); ++k)
        db[k] -= without[k];
    const std::optional<double> corner = cornerOfFall(db, weights, hop, 2);
    if (!corner)
        return std::nullopt;
    return static_cast<double>(base) + *corner * static_cast<double>(hop) + static_cast<double>(window) / 2.0;
}

} // namespace lw::bench
