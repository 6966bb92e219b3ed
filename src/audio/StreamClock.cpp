#include "audio/StreamClock.h"

#include <algorithm>
#include <cmath>

namespace lw::audio {

namespace {

// Room left for the callback to come early or late around the line.
constexpr double kJitterMarginSeconds = 0.010;

} // namespace

StreamClock::Tuning StreamClock::tuningFor(double latencySeconds, double blockSeconds) noexcept
{
    Tuning tuning;
    tuning.aheadToleranceSeconds = std::max(0.0, latencySeconds - blockSeconds - kJitterMarginSeconds);
    tuning.behindToleranceSeconds = std::max(latencySeconds, kJitterMarginSeconds);
    return tuning;
}

StreamClock::StreamClock(double nominalFramesPerSecond)
    : StreamClock(nominalFramesPerSecond, Tuning{})
{
}

StreamClock::StreamClock(double nominalFramesPerSecond, Tuning tuning)
    : nominalSecondsPerFrame_(1.0 / nominalFramesPerSecond)
    , tuning_(tuning)
    , secondsPerFrame_(nominalSecondsPerFrame_)
{
}

double StreamClock::secondsOf(std::int64_t nanos) const noexcept
{
    return static_cast<double>(nanos - originNanos_) * 1e-9;
}

void StreamClock::blockStarted(std::int64_t nowNanos, int frames) noexcept
{
    if (!started_) {
        started_ = true;
        originNanos_ = nowNanos;
        startAcquiring(0.0);
    } else {
        streamFrames_ += blockFrames_;
    }
    const double now = secondsOf(nowNanos);
    if (holding_)
        hold(now, frames);
    else
        acquire(now, frames);
    blockFrames_ = frames;
}

void StreamClock::startAcquiring(double now) noexcept
{
    holding_ = false;
    acquireStart_ = now;
    firstBlockStart_ = 0;
    blockStartCount_ = 0;
}

void StreamClock::acquire(double now, int /*frames*/) noexcept
{
    // Keep the block starts of the last acquireSeconds, and room for this one.
    auto oldest = [&] { return blockStarts_[firstBlockStart_]; };
    while (blockStartCount_ > 0 &&
        (blockStartCount_ == kMaxBlockStarts || now - oldest().seconds > tuning_.acquireSeconds)) {
        firstBlockStart_ = (firstBlockStart_ + 1) % kMaxBlockStarts;
        --blockStartCount_;
    }
    blockStarts_[(firstBlockStart_ + blockStartCount_) % kMaxBlockStarts] = {now, streamFrames_};
    ++blockStartCount_;

    // Least squares, relative to the oldest block start so that the sums
    // stay well conditioned however long the stream has run.
    const BlockStart base = oldest();
    double n = 0, st = 0, sf = 0, stt = 0, stf = 0;
    for (std::size_t i = 0; i < blockStartCount_; ++i) {
        const BlockStart& b = blockStarts_[(firstBlockStart_ + i) % kMaxBlockStarts];
        const double t = b.seconds - base.seconds;
        const double f = b.frames - base.frames;
        n += 1;
        st += t;
        sf += f;
        stt += t * t;
        stf += t * f;
    }
    const double nominalRate = 1.0 / nominalSecondsPerFrame_;
    double rate = nominalRate; // until the blocks span enough time to tell
    const double spread = n * stt - st * st;
    if (n >= 8 && spread > 0)
        rate = (n * stf - st * sf) / spread;
    if (!(rate > 0.5 * nominalRate && rate < 2.0 * nominalRate))
        rate = nominalRate; // a wild early fit is no rate
    const double offset = (sf - rate * st) / n;
    secondsPerFrame_ = 1.0 / rate;
    blockStart_ = base.seconds + (streamFrames_ - base.frames - offset) * secondsPerFrame_;
    holding_ = now - acquireStart_ >= tuning_.settleSeconds + tuning_.acquireSeconds;
}

void StreamClock::hold(double now, int frames) noexcept
{
    const double lineStart = blockStart_ + blockFrames_ * secondsPerFrame_;
    // Positive: the block came later than the line says (the stream is
    // behind it); negative: earlier (ahead).
    const double error = now - lineStart;
    if (std::abs(error) > tuning_.reacquireErrorSeconds) {
        startAcquiring(now);
        acquire(now, frames);
        return;
    }
    double step = 0;
    if (error < -tuning_.aheadToleranceSeconds)
        step = error + tuning_.aheadToleranceSeconds;
    else if (error > tuning_.behindToleranceSeconds)
        step = error - tuning_.behindToleranceSeconds;
    if (step != 0) {
        ++steps_;
        secondsPerFrame_ += tuning_.rateLearning * step / blockFrames_;
    }
    blockStart_ = lineStart + step;
}

double StreamClock::framesFromBlockStart(std::int64_t nanos) const noexcept
{
    return (secondsOf(nanos) - blockStart_) / secondsPerFrame_;
}

} // namespace lw::audio
