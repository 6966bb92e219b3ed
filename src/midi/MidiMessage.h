#pragma once

#include <array>
#include <cstdint>

namespace lw::midi {

// One MIDI channel message on its way to the JACK process callback: its bytes
// and the moment it is due on the steady clock.
struct MidiMessage {
    std::int64_t dueNanos = 0;
    std::array<std::uint8_t, 3> bytes{};
    std::uint8_t size = 0;
};

// [any] Channel messages on `channel` (1..16).
MidiMessage noteMessage(int channel, int note, int velocity, std::int64_t dueNanos) noexcept;
MidiMessage controlChange(int channel, int controller, int value, std::int64_t dueNanos) noexcept;
MidiMessage programChange(int channel, int program, std::int64_t dueNanos) noexcept;

inline constexpr int kAllSoundOff = 120;
inline constexpr int kAllNotesOff = 123;

} // namespace lw::midi
