#pragma once

#include "audio/DueQueue.h"
#include "midi/MidiMessage.h"

namespace lw::midi {

// Messages on their way to the JACK process callback: queued ahead of their
// due time, possible to take back until they go out.
using MidiQueue = audio::DueQueue<MidiMessage>;

} // namespace lw::midi
