#pragma once

#include <string>

namespace lw {

// Main thread, before the application object is made. Without a display the
// toolkit gives up with an abort and a hint about reinstalling; this says
// instead what happened and what to do, and ends with status 1:
// - when the X platform is the one to be used and neither DISPLAY nor
//   WAYLAND_DISPLAY is set, at once;
// - when the toolkit fails to start its platform later (a display that
//   cannot be reached), from its fatal message.
// Call endOfDisplayCheck() once the application object exists.
void exitUnlessADisplayCanOpen();
void endOfDisplayCheck();

// Any thread: the message for a missing display, with `reason` (what was
// found) in it. Ends with the remedy: set DISPLAY, or play in the terminal.
std::string noDisplayMessage(const std::string& reason);

} // namespace lw
