#pragma once

namespace lw::render {

// The temporary files of every OutputFile not yet put in place, kept where
// the signal watcher can remove them without a lock when the program must
// end before its orderly close: a render ended early leaves no file.
namespace unfinishedFiles {

// The file's thread: `path` is being written; it is copied. Returns the
// slot to pass to finished(), or -1 when every slot is taken (the file is
// then left to the orderly close alone).
int started(const char* path);
// The file's thread, before it is put in place or removed: out of the
// watcher's reach. False when the watcher has taken it: it is being
// removed, and the program is ending this moment.
bool finished(int slot);
// The signal watcher's thread: removes every unfinished file. No lock, no
// allocation.
void removeNow() noexcept;

} // namespace unfinishedFiles

} // namespace lw::render
