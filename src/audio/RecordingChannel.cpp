#include "audio/RecordingChannel.h"

#include <algorithm>

namespace lw::audio {

bool RecordingChannel::send(const Command& command) noexcept
{
    return commands_.push(command);
}

void RecordingChannel::over(std::uint64_t serial) noexcept
{
    if (serial > overThrough_.load(std::memory_order_relaxed))
        overThrough_.store(serial, std::memory_order_release);
}

void RecordingChannel::take(const Command& command) noexcept
{
    switch (command.kind) {
    case Command::Kind::Play:
        over(serial_);
        playing_ = command.audio;
        serial_ = command.serial;
        position_ = 0;
        gain_ = command.gain;
        startFrame_ = command.startFrame;
        if (playing_ == nullptr || playing_->frames() == 0) {
            playing_ = nullptr;
            over(serial_);
        }
        break;
    case Command::Kind::Stop:
        if (command.serial == serial_) {
            playing_ = nullptr;
            over(serial_);
        }
        break;
    case Command::Kind::Gain:
        if (command.serial == serial_)
            gain_ = command.gain;
        break;
    }
}

void RecordingChannel::render(float* stream, int frames) noexcept
{
    // Every command sent so far: at most the queue's capacity. Once popped,
    // the sender may free what a taken command superseded.
    while (const Command* command = commands_.front()) {
        take(*command);
        commands_.pop();
    }

    const auto wanted = static_cast<std::size_t>(frames);
    const std::int64_t first = framesBefore_;
    framesBefore_ += frames;
    // Silence before the frame a play starts on.
    const auto wait = static_cast<std::size_t>(
        playing_ != nullptr && position_ == 0 ? std::clamp<std::int64_t>(startFrame_ - first, 0, frames) : 0);
    std::fill(stream, stream + 2 * wait, 0.0f);
    std::size_t played = 0;
    if (playing_ != nullptr && wait < wanted) {
        played = std::min(wanted - wait, playing_->frames() - position_);
        const float* from = playing_->stereo.data() + 2 * position_;
        for (std::size_t i = 0; i < 2 * played; ++i)
            stream[2 * wait + i] = gain_ * from[i];
        position_ += played;
        if (position_ == playing_->frames()) {
            // Its last sample is in this block: from now on it is not playing.
            playing_ = nullptr;
            over(serial_);
        }
    }
    std::fill(stream + 2 * (wait + played), stream + 2 * wanted, 0.0f);
}

} // namespace lw::audio
