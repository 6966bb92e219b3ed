#pragma once

namespace lw {

// Thrown at a yield point, or instead of a note call, once the process's stop
// has been raised. It unwinds the playing routine back to its thread, which
// ends the run; nothing else catches it.
struct ProcessStopped {};

} // namespace lw
