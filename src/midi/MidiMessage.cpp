/*
 * Builds the channel messages queued for the JACK callback, each with its due time. The channel
 * and data bytes are clamped into range, so every message holds valid bytes.
 */
#include "midi/MidiMessage.h"

#include <algorithm>

namespace lw::midi {

namespace {

std::uint8_t status(int kind, int channel) noexcept
{
    // Channel 1..16 becomes 0..15 in the low nibble, so channel 10 on 0x90 gives 0x99. Values
    // below 1 or above 16 are clamped first.
    return static_cast<std::uint8_t>(kind | (std::clamp(channel, 1, 16) - 1));
}

std::uint8_t data(int value) noexcept
{
    return static_cast<std::uint8_t>(std::clamp(value, 0, 127));
}

} // namespace

MidiMessage noteMessage(int channel, int note, int velocity, std::int64_t dueNanos) noexcept
{
    // A release is sent as a note-on with velocity 0, as the player is called.
    return {dueNanos, {status(0x90, channel), data(note), data(velocity)}, 3};
}

MidiMessage controlChange(int channel, int controller, int value, std::int64_t dueNanos) noexcept
{
    return {dueNanos, {status(0xB0, channel), data(controller), data(value)}, 3};
}

MidiMessage programChange(int channel, int program, std::int64_t dueNanos) noexcept
{
    // Size 2: the zero third byte is padding and is not sent.
    return {dueNanos, {status(0xC0, channel), data(program), 0}, 2};
}

} // namespace lw::midi
