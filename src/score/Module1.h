#pragma once

#include <atomic>
#include <cstdint>

// Module1 and its two names are fixed names, kept as given.
namespace lw::Module1 {

// The velocity (not a level in decibels, whatever the fixed name says) of
// every chord note: the left-hand pair and the right-hand dyads. Fixed before
// any thread starts, so reading it needs no lock.
inline constexpr std::int64_t decibels = 110;

// Loop counter of the all-notes-off sweep; 128 after a complete sweep.
// Written only while the note lock is held; atomic so that a reader on
// another thread never sees a torn value.
inline std::atomic<std::int64_t> note_off{0};

} // namespace lw::Module1
