#pragma once

#include "render/Performance.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lw::render {

// The files a render touches: the two it writes (either may be empty) and
// the ones it reads, which no output may replace.
struct RenderFiles {
    std::filesystem::path renderTo;
    std::filesystem::path exportMidiTo;
    std::vector<std::filesystem::path> soundfonts; // every one the piano may load
    std::filesystem::path recording;
};

// Any thread. Why the outputs cannot be written as named, in one line for
// the user; empty when they can. Compares files by what they are, not how
// they are spelt (platform::fileIdentity): an output may be neither the
// other output nor any input. Also refuses an output that is a folder, a
// device, a FIFO, a socket or a link to one, a link to nothing or a loop,
// and one whose folder is missing. Touches nothing.
std::string outputProblem(const RenderFiles& files);

// Where each output is written: the name given, or where a link leads.
std::filesystem::path writeTargetOf(const std::filesystem::path& output);

// Any thread. The refusal of a length longer than the longest performance
// (`ceilingMicros`), naming it; empty when it is within. `seconds` is
// --duration; `performance` the performance as played up to the ceiling.
std::string tooLongBeforePlaying(std::optional<double> seconds, double ceilingMicros);
std::string tooLongAfterPlaying(const Performance& performance, const char* process,
                                const PerformanceLength& length, double ceilingMicros);

// Any thread: a ceiling in words ("24 hours").
std::string durationInWords(double micros);

} // namespace lw::render
