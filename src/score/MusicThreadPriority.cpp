#include "score/MusicThreadPriority.h"

#include <algorithm>
#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>

namespace lw {

namespace {

void raiseMusicThreadPriority() noexcept
{
    const auto self = static_cast<id_t>(gettid());
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, self);
    if (current == -1 && errno != 0)
        return;
    // Unprivileged, RLIMIT_NICE allows down to 20 minus its value; root may
    // go lower whatever it says, and setpriority tells which.
    if (current > kMusicThreadNice && setpriority(PRIO_PROCESS, self, kMusicThreadNice) != 0) {
        rlimit limit{};
        if (getrlimit(RLIMIT_NICE, &limit) == 0) {
            const int lowest = 20 - static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 40));
            if (lowest < current)
                setpriority(PRIO_PROCESS, self, std::max(lowest, kMusicThreadNice));
        }
    }
}

} // namespace

void raiseMusicThreadPriorityOnce() noexcept
{
    thread_local bool asked = false;
    if (!asked) {
        asked = true;
        raiseMusicThreadPriority();
    }
}

} // namespace lw
