#pragma once

namespace lw {

// The thread that waits on the music's clock (a process's run; the real
// clocks call this as they begin to wait, once per thread): asks for the
// priority a thread that keeps the music's time needs on a busy machine.
// Such a thread sleeps nearly all the time and wakes for a few note calls;
// at an ordinary priority, a compiler on every core competes with those
// wake-ups, and one later than the notes' latency is heard late. It asks
// for a nice level of -10 (or the lowest RLIMIT_NICE allows): enough to win
// every wake-up against ordinary work, and harmless if the thread or one it
// starts ever runs long, as a real-time policy would not be. Where neither
// is allowed the thread keeps its priority. Only the first call on a thread
// asks; later ones do nothing.
void raiseMusicThreadPriorityOnce() noexcept;

// The nice level asked for.
inline constexpr int kMusicThreadNice = -10;

} // namespace lw
