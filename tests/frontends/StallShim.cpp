// Loaded into the program (LD_PRELOAD) by the end-signal tests, to make a
// front end that does not end when asked, as a stuck disk or sound server
// would: the first call of the function named by LW_STALL_IN says
// "stall: in NAME" on stderr and never returns. With LW_SLOW_IN instead, the
// first call of that function says "slow: in NAME" and goes through after
// LW_SLOW_MS milliseconds: a front end that is busy, for a while, in a phase
// too short to catch otherwise. Every other call goes through to the real
// function.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

bool stallsIn(const char* name)
{
    const char* chosen = std::getenv("LW_STALL_IN");
    return chosen != nullptr && std::strcmp(chosen, name) == 0;
}

void stall(const char* name)
{
    const char* said = "stall: in ";
    [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, said, std::strlen(said));
    n = ::write(STDERR_FILENO, name, std::strlen(name));
    n = ::write(STDERR_FILENO, "\n", 1);
    for (;;)
        ::pause();
}

// The first call of the function named by LW_SLOW_IN waits a while.
void slowIfChosen(const char* name)
{
    static bool slowed = false;
    const char* chosen = std::getenv("LW_SLOW_IN");
    if (slowed || chosen == nullptr || std::strcmp(chosen, name) != 0)
        return;
    slowed = true;
    const char* said = "slow: in ";
    [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, said, std::strlen(said));
    n = ::write(STDERR_FILENO, name, std::strlen(name));
    n = ::write(STDERR_FILENO, "\n", 1);
    const char* ms = std::getenv("LW_SLOW_MS");
    ::usleep(static_cast<useconds_t>((ms ? std::atoi(ms) : 400) * 1000));
}

template <typename Function>
Function real(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

// libsndfile: the render writing its sound.
std::int64_t sf_writef_float(void* file, const float* frames, std::int64_t count)
{
    if (stallsIn("sf_writef_float"))
        stall("sf_writef_float");
    return real<std::int64_t (*)(void*, const float*, std::int64_t)>("sf_writef_float")(file, frames, count);
}

// The C library: a file being put in place.
int fsync(int fd)
{
    if (stallsIn("fsync"))
        stall("fsync");
    slowIfChosen("fsync");
    return real<int (*)(int)>("fsync")(fd);
}

// SDL: the audio device closing.
void SDL_CloseAudioDevice(std::uint32_t device)
{
    if (stallsIn("SDL_CloseAudioDevice"))
        stall("SDL_CloseAudioDevice");
    real<void (*)(std::uint32_t)>("SDL_CloseAudioDevice")(device);
}

} // extern "C"
