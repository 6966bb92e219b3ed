/*
 * Asks the kernel for a round-robin real-time policy on one thread and, when that is refused, for
 * the strongest nice value; runsRealtime reads the policy back.
 */
#include "audio/RealtimeThread.h"

#include <sched.h>
#include <sys/resource.h>

#include <algorithm>

namespace lw::audio {

bool askForRealtime(pthread_t thread, pid_t tid, int priority) noexcept
{
    rlimit limit{};
    const int allowed = getrlimit(RLIMIT_RTPRIO, &limit) == 0 ? static_cast<int>(limit.rlim_cur) : 0;
    // With RLIMIT_RTPRIO at 5 and priority 10 this tries 10, then 5; a limit of 0 gives 0, which
    // is skipped.
    for (int asked : {priority, std::min(allowed, priority)}) {
        if (asked < 1)
            continue;
        sched_param param{};
        param.sched_priority = asked;
        if (pthread_setschedparam(thread, SCHED_RR | SCHED_RESET_ON_FORK, &param) == 0)
            return true;
    }
    setpriority(PRIO_PROCESS, static_cast<id_t>(tid), -20);
    return false;
}

bool runsRealtime(pthread_t thread) noexcept
{
    int policy = 0;
    sched_param param{};
    if (pthread_getschedparam(thread, &policy, &param) != 0)
        return false;
    // Cleared first, so that a policy granted with the flag still compares equal.
    policy &= ~SCHED_RESET_ON_FORK;
    return policy == SCHED_RR || policy == SCHED_FIFO;
}

} // namespace lw::audio
