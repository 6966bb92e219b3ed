#pragma once

#include <cstdint>

namespace lw::audio {

// One note call on its way to the audio callback: what was asked and when.
struct NoteEvent {
    // With velocity 0: releases every note sounding (a stop's dampers, all
    // at once).
    static constexpr std::uint8_t kEveryNote = 0xFF;

    std::int64_t dueNanos = 0; // when the music says the call is due, on the piano's clock
    std::uint8_t note = 0;     // MIDI note number, 0..127, or kEveryNote
    std::uint8_t velocity = 0; // 1..127 sounds the note, 0 releases it
};

} // namespace lw::audio
