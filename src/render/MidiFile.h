#pragma once

#include "render/Performance.h"

#include <string>

namespace lw::render {

// A performance as a Standard MIDI File, format 0, exact to the microsecond:
// 1000 ticks a quarter note at a tempo of 1000 microseconds a quarter, so
// one tick is one microsecond of musical time. Channel 1: a program change
// to 0 (the piano) first, then every note call in order as a note-on (a
// release as a note-on with velocity 0), then the end of the track. A wait
// longer than a delta time can hold (0x0FFFFFFF ticks, 4.5 minutes) is
// carried over empty text events. Empty when the track would pass the 4 GB
// its length field counts (no render within the longest comes near).
// Any thread.
std::string standardMidiFile(const Performance& performance);

} // namespace lw::render
