#include "OnsetTiming.h"

#include "Statistics.h"
#include "audio/mix/MixAnalysis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

namespace lw::bench {

namespace {

using audio::mix::Mix;

// Near silence: within one step of 16-bit silence on both channels.
constexpr float kSilence = 1.5f / 32768.0f;

// Left + right, high-passed at 1.5 kHz (two second-order Butterworth
// sections).
std::vector<float> highPassed(const Mix& mix)
{
    std::vector<float> out(mix.frames());
    for (std::size_t f = 0; f < mix.frames(); ++f)
        out[f] = mix.left[f] + mix.right[f];
    const double w = 2.0 * std::numbers::pi * 1500.0 / mix.sampleRate;
    const double alpha = std::sin(w) / std::numbers::sqrt2;
    const double a0 = 1 + alpha;
    const double b0 = (1 + std::cos(w)) / 2 / a0, b1 = -(1 + std::cos(w)) / a0, b2 = b0;
    const double a1 = -2 * std::cos(w) / a0, a2 = (1 - alpha) / a0;
    for (int pass = 0; pass < 2; ++pass) {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (float& v : out) {
            const double y = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = v;
            y2 = y1;
            y1 = y;
            v = static_cast<float>(y);
        }
    }
    return out;
}

// Slides stretches of the exact render along the capture.
class Matcher {
public:
    Matcher(const Mix& capture, const Mix& exact)
        : capture_(highPassed(capture))
        , exact_(highPassed(exact))
        , squares_(capture_.size() + 1, 0.0)
    {
        for (std::size_t f = 0; f < capture_.size(); ++f)
            squares_[f + 1] = squares_[f] + double(capture_[f]) * capture_[f];
    }

    struct Found {
        double frame = 0;
        double match = 0;
    };

    // The exact render's frames [at - before, at + after) slid over the
    // capture with their `at` between `from` and `to`.
    Found best(double at, long before, long after, double from, double to) const
    {
        const long first = static_cast<long>(at) - before;
        const long span = before + after;
        Found found;
        if (first < 0 || first + span > static_cast<long>(exact_.size()))
            return found;
        const float* pattern = &exact_[static_cast<std::size_t>(first)];
        double patternEnergy = 0;
        for (long i = 0; i < span; ++i)
            patternEnergy += double(pattern[i]) * pattern[i];
        const long lo = std::max(static_cast<long>(from), before);
        const long hi = std::min(static_cast<long>(to), static_cast<long>(capture_.size()) - after);
        if (hi <= lo || patternEnergy <= 0)
            return found;
        std::vector<double> score(static_cast<std::size_t>(hi - lo + 1), -2.0);
        long bestAt = lo;
        for (long c = lo; c <= hi; ++c) {
            const float* x = &capture_[static_cast<std::size_t>(c - before)];
            double dot = 0;
            for (long i = 0; i < span; ++i)
                dot += double(x[i]) * pattern[i];
            const double energy =
                squares_[static_cast<std::size_t>(c + after)] - squares_[static_cast<std::size_t>(c - before)];
            const double s = dot / std::sqrt(patternEnergy * std::max(energy, 1e-30));
            score[static_cast<std::size_t>(c - lo)] = s;
            if (s > score[static_cast<std::size_t>(bestAt - lo)])
                bestAt = c;
        }
        found.frame = static_cast<double>(bestAt);
        found.match = score[static_cast<std::size_t>(bestAt - lo)];
        // A parabola through the best and its neighbours places the peak
        // between frames.
        if (bestAt > lo && bestAt < hi) {
            const double l = score[static_cast<std::size_t>(bestAt - lo - 1)];
            const double c = found.match;
            const double r = score[static_cast<std::size_t>(bestAt - lo + 1)];
            const double curvature = l - 2 * c + r;
            if (curvature < 0)
                found.frame += 0.5 * (l - r) / curvature;
        }
        return found;
    }

private:
    std::vector<float> capture_;
    std::vector<float> exact_;
    std::vector<double> squares_; // running sum of the capture's squares
};

bool silent(const Mix& mix, std::size_t f)
{
    return std::abs(mix.left[f]) <= kSilence && std::abs(mix.right[f]) <= kSilence;
}

std::size_t lastAbove(const Mix& mix, float threshold)
{
    for (std::size_t f = mix.frames(); f > 0; --f)
        if (std::abs(mix.left[f - 1]) > threshold || std::abs(mix.right[f - 1]) > threshold)
            return f;
    return 0;
}

std::vector<Gap> silentGaps(const Mix& mix, std::size_t first, std::size_t last, std::size_t minFrames)
{
    std::vector<Gap> gaps;
    std::size_t run = 0;
    for (std::size_t f = first; f <= last && f < mix.frames(); ++f) {
        if (silent(mix, f)) {
            ++run;
            continue;
        }
        if (run >= minFrames)
            gaps.push_back({f - run, run});
        run = 0;
    }
    return gaps;
}

} // namespace

Timing measureTiming(const Mix& capture, const SectionRun& run, const ExactRender& exact, double gapMs)
{
    Timing timing;
    if (run.strikes.empty() || run.calls.empty() || capture.frames() == 0)
        return timing;
    const double ms = capture.sampleRate / 1000.0;
    const bool debug = std::getenv("LW_TIMING_DEBUG") != nullptr;
    // The stop's sweep is the last call; strikes just before it may be cut
    // short by it and are not measured.
    const double sweepMicros = run.calls.back().dueMicros;
    std::size_t measurable = 0;
    while (measurable < run.strikes.size() && run.strikes[measurable].dueMicros < sweepMicros - 100e3)
        ++measurable;
    timing.strikesPlayed = measurable;

    const std::size_t firstSound = audio::mix::firstAbove(capture, 0.005f);
    if (firstSound >= capture.frames() || measurable == 0)
        return timing;
    timing.dropouts = silentGaps(capture, firstSound, lastAbove(capture, 1e-3f), static_cast<std::size_t>(gapMs * ms));
    const Matcher matcher(capture, exact.mix);
    const auto before = static_cast<long>(5 * ms);
    const auto after = static_cast<long>(40 * ms);

    // The first bar's chord and the step after it place the music roughly
    // (the first sound itself is no anchor: a note played before the
    // stream's clock has settled may sound early) ...
    const double t0 = run.strikes[0].dueMicros;
    const Matcher::Found start =
        matcher.best(exact.frameOf(t0), static_cast<long>(20 * ms), static_cast<long>(250 * ms),
                     static_cast<double>(firstSound) - 300 * ms, static_cast<double>(firstSound) + 300 * ms);
    // ... then each strike is looked for near where the last one found was
    // heard, moved on by its due time at the rate of the last second or so
    // (SDL's disk driver runs a few per cent off the nominal rate, and not
    // steadily): close by first, further out (a late note) only when it is
    // not there.
    double anchorFrame = start.frame;
    double anchorMicros = t0;
    double rate = capture.sampleRate;
    std::vector<double> seconds, frames;
    for (std::size_t i = 0; i < measurable; ++i) {
        const double due = run.strikes[i].dueMicros;
        const double expected = anchorFrame + rate * (due - anchorMicros) * 1e-6;
        const double at = exact.frameOf(due);
        Matcher::Found found = matcher.best(at, before, after, expected - 5 * ms, expected + 5 * ms);
        if (found.match < 0.8) {
            const double reach = frames.size() < 3 ? 120 * ms : 80 * ms;
            const Matcher::Found wide = matcher.best(at, before, after, expected - reach, expected + reach);
            // Far off only when clearly better: a stretch of ringing notes
            // somewhere else can look a little like a strike muddied by its
            // neighbours' own displacement.
            if (wide.match > found.match + 0.15 || (found.match < 0.5 && wide.match > found.match))
                found = wide;
        }
        if (debug)
            std::fprintf(stderr, "strike %zu expected=%.0f found=%.1f (%+.2f ms) match=%.3f\n", i, expected,
                         found.frame, (found.frame - expected) / ms, found.match);
        if (found.match < 0.5) {
            ++timing.unclear;
            continue;
        }
        // Lined up there, the capture sounds the strike where the render
        // sounded it: on the synth's block boundary nearest the call.
        const double sounded = found.frame + (exact.placedFrameOf(due) - at);
        timing.heard.push_back({i, run.strikes[i].opensBar, sounded, found.match, 0});
        seconds.push_back((due - t0) * 1e-6);
        frames.push_back(sounded);
        anchorFrame = found.frame;
        anchorMicros = due;
        constexpr std::size_t kRecent = 8;
        if (frames.size() >= kRecent) {
            const std::vector<double> recentSeconds(seconds.end() - kRecent, seconds.end());
            const std::vector<double> recentFrames(frames.end() - kRecent, frames.end());
            if (recentSeconds.back() - recentSeconds.front() > 0.5)
                rate = fitLine(recentSeconds, recentFrames).rate;
        }
    }
    if (frames.size() < 2)
        return timing;

    // One line over the whole run. Strikes more than 2 ms off it (a late
    // note, a stretch displaced) are left out of a second fit so that they
    // cannot tilt it; they are measured all the same.
    Line line = fitLine(seconds, frames);
    for (int round = 0; round < 2; ++round) {
        std::vector<double> keptSeconds, keptFrames;
        for (std::size_t i = 0; i < frames.size(); ++i)
            if (std::abs(frames[i] - line.at(seconds[i])) <= 2 * ms) {
                keptSeconds.push_back(seconds[i]);
                keptFrames.push_back(frames[i]);
            }
        if (keptFrames.size() >= std::max<std::size_t>(2, frames.size() / 4))
            line = fitLine(keptSeconds, keptFrames);
    }
    timing.offsetFrames = line.offset;
    timing.rateHz = line.rate;
    for (std::size_t i = 0; i < timing.heard.size(); ++i)
        timing.heard[i].residualMs = (frames[i] - line.at(seconds[i])) / line.rate * 1e3;
    return timing;
}

} // namespace lw::bench
