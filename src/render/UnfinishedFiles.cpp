#include "render/UnfinishedFiles.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace lw::render::unfinishedFiles {

namespace {

// A render writes two files at most; room to spare.
std::array<std::atomic<char*>, 8> gSlots{};

} // namespace

int started(const char* path)
{
    char* copy = ::strdup(path);
    if (copy == nullptr)
        return -1;
    for (std::size_t i = 0; i < gSlots.size(); ++i) {
        char* empty = nullptr;
        if (gSlots[i].compare_exchange_strong(empty, copy))
            return static_cast<int>(i);
    }
    std::free(copy);
    return -1;
}

bool finished(int slot)
{
    if (slot < 0)
        return true;
    char* path = gSlots[static_cast<std::size_t>(slot)].exchange(nullptr);
    std::free(path);
    return path != nullptr;
}

void removeNow() noexcept
{
    // Taken, never given back: the program ends right after.
    for (auto& slot : gSlots)
        if (char* path = slot.exchange(nullptr))
            ::unlink(path);
}

} // namespace lw::render::unfinishedFiles
