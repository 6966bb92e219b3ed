#include "audio/FluidLog.h"

#include <fluidsynth.h>
#include <glib.h>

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
void drop(int /*level*/, const char* /*message*/, void* /*data*/)
{
}

void routeAll(fluid_log_function_t function)
{
    for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
        fluid_set_log_function(level, level <= FLUID_WARN ? function : drop, nullptr);
}

// The soundfont reader's own complaints (GLib's CRITICAL lines) while a
// soundfont loads, kept with the synthesiser's.
void keepFromGlib(const gchar* /*domain*/, GLogLevelFlags level, const gchar* message, gpointer /*data*/)
{
    keep((level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL)) != 0 ? FLUID_ERR : FLUID_WARN, message, nullptr);
}

GLogFunc glibBefore = nullptr; // main thread

} // namespace

FluidLog::FluidLog()
{
    routeAll(keep);
    glibBefore = g_log_set_default_handler(keepFromGlib, nullptr);
}

FluidLog::~FluidLog()
{
    routeAll(drop);
    g_log_set_default_handler(glibBefore, nullptr);
}

FluidLog::Messages FluidLog::take()
{
    const std::lock_guard lock(keptLock);
    return std::exchange(kept, {});
}

} // namespace lw::audio
