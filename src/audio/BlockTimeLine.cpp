#include "audio/BlockTimeLine.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lw::audio {

namespace {

// Room left for the callback to come early or late around the line.
constexpr double kJitterMarginSeconds = 0.010;

} // namespace

BlockTimeLine::Tuning BlockTimeLine::tuningFor(double latencySeconds, double blockSeconds) noexcept
{
    Tuning tuning;
    tuning.aheadToleranceSeconds = std::max(0.0, latencySeconds - blockSeconds - kJitterMarginSeconds);
    tuning.behindToleranceSeconds = std::max(latencySeconds, kJitterMarginSeconds);
    return tuning;
}

BlockTimeLine::BlockTimeLine(double nominalFramesPerSecond)
    : BlockTimeLine(nominalFramesPerSecond, Tuning{})
{
}

BlockTimeLine::BlockTimeLine(double nominalFramesPerSecond, Tuning tuning)
    : nominalSecondsPerFrame_(1.0 / nominalFramesPerSecond)
    , tuning_(tuning)
    , secondsPerFrame_(nominalSecondsPerFrame_)
{
}

double BlockTimeLine::secondsOf(std::int64_t nanos) const noexcept
{
    return static_cast<double>(nanos - originNanos_) * 1e-9;
}

void BlockTimeLine::restart(double now) noexcept
{
    phase_ = Phase::Settling;
    phaseStart_ = now;
    blockStart_ = now;
    secondsPerFrame_ = nominalSecondsPerFrame_;
    outside_ = 0;
    n_ = st_ = sf_ = stt_ = stf_ = sff_ = 0;
}

void BlockTimeLine::blockStarted(std::int64_t nowNanos, int frames) noexcept
{
    if (!started_) {
        started_ = true;
        originNanos_ = nowNanos;
        restart(0.0);
        blockFrames_ = frames;
        return;
    }
    streamFrames_ += blockFrames_;
    const double now = secondsOf(nowNanos);
    const double predicted = blockStart_ + blockFrames_ * secondsPerFrame_;
    // Positive: the block came later than the line says (the stream is
    // behind it); negative: earlier (ahead).
    const double error = now - predicted;
    blockStart_ = predicted;
    if (std::abs(error) > tuning_.reacquireErrorSeconds) {
        restart(now);
        blockFrames_ = frames;
        return;
    }
    const double elapsed = now - phaseStart_;
    if (phase_ == Phase::Acquiring && elapsed >= tuning_.settleSeconds + tuning_.acquireSeconds) {
        phase_ = Phase::Holding; // from the line acquired so far
        // Callbacks that come when a sound server asks, in chunks of its
        // own, tell the rate over these seconds only to a part in a
        // thousand or so, and a device is much closer to its nominal rate
        // than that. A rate the callbacks cannot tell from the nominal one
        // is taken to be it (the line keeps where it is; the loop learns
        // the rest); one they clearly show is kept.
        if (nominalFits())
            secondsPerFrame_ = nominalSecondsPerFrame_;
    } else if (phase_ == Phase::Settling && elapsed >= tuning_.settleSeconds) {
        phase_ = Phase::Acquiring;
        baseSeconds_ = now;
        baseFrames_ = streamFrames_;
    }

    switch (phase_) {
    case Phase::Settling:
        // Nominal rate, riding the earliest callbacks: a freshly opened
        // stream fills its buffer in a burst of blocks, each ahead of the
        // last, and a line left behind them would place notes after the
        // frames already being rendered.
        if (error < 0)
            blockStart_ = now;
        break;
    case Phase::Acquiring: acquire(now); break;
    case Phase::Holding: follow(error); break;
    }
    guardBand(now);
    blockFrames_ = frames;
}

void BlockTimeLine::acquire(double now) noexcept
{
    const double t = now - baseSeconds_;
    const double f = streamFrames_ - baseFrames_;
    n_ += 1;
    st_ += t;
    sf_ += f;
    stt_ += t * t;
    stf_ += t * f;
    sff_ += f * f;
    const double spread = n_ * stt_ - st_ * st_;
    if (n_ < 8 || !(spread > 0))
        return; // too few blocks to tell: the line goes on as it was
    const double rate = (n_ * stf_ - st_ * sf_) / spread;
    const double nominalRate = 1.0 / nominalSecondsPerFrame_;
    if (!(rate > 0.5 * nominalRate && rate < 2.0 * nominalRate))
        return; // a wild early fit is no rate
    const double offset = (sf_ - rate * st_) / n_;
    secondsPerFrame_ = 1.0 / rate;
    blockStart_ = baseSeconds_ + (f - offset) * secondsPerFrame_;
}

bool BlockTimeLine::nominalFits() const noexcept
{
    if (n_ < 8)
        return true;
    // The fitted rate's standard error, from the scatter of the block
    // starts about the line (centred sums).
    const double stt = stt_ - st_ * st_ / n_;
    const double stf = stf_ - st_ * sf_ / n_;
    const double sff = sff_ - sf_ * sf_ / n_;
    if (!(stt > 0))
        return true;
    const double rate = stf / stt;
    const double scatter = std::max(0.0, sff - rate * stf) / (n_ - 2);
    const double standardError = std::sqrt(scatter / stt);
    const double nominalRate = 1.0 / nominalSecondsPerFrame_;
    const double off = std::abs(1.0 / secondsPerFrame_ - nominalRate);
    return off < tuning_.nominalTrust * nominalRate && off < 3.0 * standardError;
}

void BlockTimeLine::follow(double error) noexcept
{
    // A critically damped second-order loop: the phase takes sqrt(2) w of
    // the error, the period w^2, with w the loop's bandwidth in radians per
    // block.
    const double clipped = std::clamp(error, -tuning_.holdClipSeconds, tuning_.holdClipSeconds);
    const double w = 2.0 * std::numbers::pi * tuning_.holdBandwidthHz * blockFrames_ * secondsPerFrame_;
    blockStart_ += std::numbers::sqrt2 * w * clipped;
    secondsPerFrame_ += w * w * clipped / blockFrames_;
}

void BlockTimeLine::guardBand(double now) noexcept
{
    const double off = now - blockStart_;
    double excess = 0;
    if (off < -tuning_.aheadToleranceSeconds)
        excess = off + tuning_.aheadToleranceSeconds;
    else if (off > tuning_.behindToleranceSeconds)
        excess = off - tuning_.behindToleranceSeconds;
    if (excess == 0 || (outside_ > 0 && (excess > 0) != (lastExcess_ > 0))) {
        outside_ = 0;
        if (excess == 0)
            return;
    }
    // The smaller of this block's excess and the last one's: one wild
    // callback among them does not set the step.
    const double agreed = outside_ == 0 ? excess : (std::abs(excess) < std::abs(lastExcess_) ? excess : lastExcess_);
    lastExcess_ = excess;
    if (++outside_ < tuning_.blocksOutsideBeforeStep)
        return;
    // Outside for several blocks in a row: the stream has moved. From now
    // on, while it stays outside, the line keeps to the band's edge block by
    // block, learning some of the stream's rate from each step.
    blockStart_ += agreed;
    secondsPerFrame_ += tuning_.rateLearning * agreed / blockFrames_;
    ++steps_;
}

double BlockTimeLine::framesFromBlockStart(std::int64_t nanos) const noexcept
{
    return (secondsOf(nanos) - blockStart_) / secondsPerFrame_;
}

} // namespace lw::audio
