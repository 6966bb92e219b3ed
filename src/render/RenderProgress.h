#pragma once

#include "render/Performance.h"

#include <chrono>
#include <optional>
#include <string>

namespace lw::render {

// The progress line of a render on a terminal (standard error), redrawn in
// place a few times a second: which repeat (or second) of how many, the
// share done and the speed. Shows nothing when standard error is not a
// terminal. Used on the rendering thread.
class RenderProgress {
public:
    RenderProgress(std::string what, const Performance& performance, std::optional<std::int64_t> repeats,
                   std::optional<double> seconds, int sampleRate);
    ~RenderProgress();

    // `frame` frames of the performance are done.
    void update(std::int64_t frame);
    // Clears the line.
    void finish();

private:
    std::string what_;
    const Performance& performance_;
    std::optional<std::int64_t> repeats_;
    std::optional<double> seconds_;
    int sampleRate_;
    bool shown_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDrawn_;
};

} // namespace lw::render
