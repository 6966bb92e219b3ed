#pragma once

// The benchmark logs the music's note calls with the tests' logging piano.
#include "support/LoggedPiano.h"

namespace lw::bench {

using LoggedCall = test::NoteCall;
using test::LoggedPiano;

} // namespace lw::bench
