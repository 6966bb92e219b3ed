#pragma once

#include <pthread.h>
#include <sys/types.h>

namespace lw::audio {

// A real-time priority above ordinary threads and below the sound server's
// own (PulseAudio asks for 5 to 20 for its threads).
inline constexpr int kAudioRealtimePriority = 10;

// [main] (or the thread itself): asks the kernel for SCHED_RR at
// `priority` for `thread` (kernel id `tid`), or at the highest priority
// RLIMIT_RTPRIO allows; threads it starts get an ordinary policy. Where that
// is refused, the highest ordinary priority allowed (nice -20). Returns
// whether a real-time policy was granted.
bool askForRealtime(pthread_t thread, pid_t tid, int priority) noexcept;

// [any], while `thread` lives: whether it runs under a real-time policy.
bool runsRealtime(pthread_t thread) noexcept;

} // namespace lw::audio
