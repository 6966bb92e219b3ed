#pragma once

#include <chrono>
#include <cstdint>

namespace lw::audio {

// [any] The steady clock in nanoseconds: when the audio callback
// begins, and what the stream's line is drawn against.
inline std::int64_t steadyNanos() noexcept
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace lw::audio
