#include "audio/FluidLog.h"

#include <fluidsynth.h>

#include <mutex>
#include <utility>

namespace lw::audio {

namespace {

std::mutex keptLock;
FluidLog::Messages kept; // under keptLock

void keep(int level, const char* message, void* /*data*/)
{
    const std::lock_guard lock(keptLock);
    auto& list = level == FLUID_WARN ? kept.warnings : kept.errors;
    list.emplace_back(message != nullptr ? message : "");
}

// May run on the audio callback: no lock, no allocation, no output.
void drop(int /*level*/, const char* /*message*/, void* /*data*/) {}

void routeAll(fluid_log_function_t function)
{
    for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
        fluid_set_log_function(level, level <= FLUID_WARN ? function : drop, nullptr);
}

} // namespace

FluidLog::FluidLog()
{
    routeAll(keep);
}

FluidLog::~FluidLog()
{
    routeAll(drop);
}

FluidLog::Messages FluidLog::take()
{
    const std::lock_guard lock(keptLock);
    return std::exchange(kept, {});
}

} // namespace lw::audio
