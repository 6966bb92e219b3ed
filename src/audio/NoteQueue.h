#pragma once

#include "audio/DueQueue.h"
#include "audio/NoteEvent.h"

namespace lw::audio {

// The note calls on their way to the thread that renders the piano (or a
// render): queued ahead of their due time, possible to take back until placed.
using NoteQueue = DueQueue<NoteEvent>;

} // namespace lw::audio
