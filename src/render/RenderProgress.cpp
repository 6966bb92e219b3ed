/*
 * Draws a one-line progress display on standard error, only when it is a terminal. The constructor
 * sets lastDrawn_ one interval back so the first update draws at once. update redraws at most
 * every 100 ms, and finish clears the line once and turns drawing off, which the destructor
 * repeats so no line is left behind. The Performance is held by reference and must outlive this
 * object.
 */
#include "render/RenderProgress.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace lw::render {

namespace {

constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
constexpr int kBarWidth = 24;

} // namespace

RenderProgress::RenderProgress(std::string what, const Performance& performance, std::optional<std::int64_t> repeats,
                               std::optional<double> seconds, int sampleRate)
    : what_(std::move(what))
    , performance_(performance)
    , repeats_(repeats)
    , seconds_(seconds)
    , sampleRate_(sampleRate)
    , shown_(::isatty(STDERR_FILENO) == 1)
    , start_(std::chrono::steady_clock::now())
    , lastDrawn_(start_ - kRedrawEvery)
{
}

RenderProgress::~RenderProgress()
{
    finish();
}

void RenderProgress::update(std::int64_t frame)
{
    if (!shown_)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now - lastDrawn_ < kRedrawEvery)
        return;
    lastDrawn_ = now;

    const double micros = 1e6 * static_cast<double>(frame) / sampleRate_;
    // The 1 µs floor keeps an empty performance (endMicros 0) from dividing by zero.
    const double total = std::max(performance_.endMicros, 1.0);
    const double share = std::clamp(micros / total, 0.0, 1.0);
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    const double speed = elapsed > 0 ? (micros * 1e-6) / elapsed : 0.0;

    std::string where;
    if (seconds_) {
        where = std::to_string(static_cast<long>(micros * 1e-6)) + " s of " +
                std::to_string(static_cast<long>(*seconds_)) + " s";
    } else {
        const auto& ends = performance_.repeatEndsMicros;
        // Counts the repeat ends at or before now: with ends at 10 s and 20 s, 15 s gives 1, shown
        // as repeat 2.
        const auto done = std::upper_bound(ends.begin(), ends.end(), micros) - ends.begin();
        // Without a count (text) the performance has played all its repeats already.
        const std::int64_t count =
            repeats_ ? *repeats_ : std::max<std::int64_t>(1, static_cast<std::int64_t>(ends.size()));
        where = "repeat " + std::to_string(std::min<std::int64_t>(done + 1, count)) + " of " + std::to_string(count);
    }
    // Share 0.5 fills 12 of the 24 places with '#', the rest with '.'.
    const int filled = static_cast<int>(share * kBarWidth);
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.resize(kBarWidth, '.');
    // "\r" returns to the start of the line and "\033[K" erases what a longer earlier line left
    // after it.
    std::fprintf(stderr, "\r%s: %s [%s] %3d%% %5.1fx real time\033[K", what_.c_str(), where.c_str(), bar.c_str(),
                 static_cast<int>(share * 100), speed);
    std::fflush(stderr);
}

void RenderProgress::finish()
{
    if (!shown_)
        return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    shown_ = false;
}

} // namespace lw::render
