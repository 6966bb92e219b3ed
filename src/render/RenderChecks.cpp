/*
 * Checks a render's outputs and length, each check giving one line for the user or an empty string
 * when all is well. outputProblem first lets platform::examineWriteTarget judge each named output,
 * then compares file identities: the two outputs with each other, then each output with every
 * soundfont and the recording. The duration helpers name the ceiling in words and build the
 * refusal of a length beyond it, before playing from --duration alone and after playing from what
 * the performance reached.
 */
#include "render/RenderChecks.h"

#include "platform/RegularFile.h"

#include <cmath>
#include <cstdio>

namespace lw::render {

namespace {

struct Named {
    std::string option; // how the user named it
    std::filesystem::path path;
};

std::string quoted(const std::filesystem::path& path)
{
    return "'" + path.string() + "'";
}

} // namespace

std::filesystem::path writeTargetOf(const std::filesystem::path& output)
{
    // Only the path of the result is used; the empty label means no problem text is asked for
    // here.
    return platform::examineWriteTarget(output, "").path;
}

std::string outputProblem(const RenderFiles& files)
{
    std::vector<Named> outputs;
    if (!files.renderTo.empty())
        outputs.push_back({"--render", files.renderTo});
    if (!files.exportMidiTo.empty())
        outputs.push_back({"--export-midi", files.exportMidiTo});

    for (const Named& output : outputs) {
        const platform::WriteTarget target =
            platform::examineWriteTarget(output.path, "the " + output.option + " file");
        if (!target.problem.empty())
            return target.problem;
    }
    // Two names of one file are found only when the first already exists: a missing file has no
    // identity, so the `a &&` keeps two missing outputs from matching.
    if (outputs.size() == 2) {
        const auto a = platform::fileIdentity(outputs[0].path);
        if (a && a == platform::fileIdentity(outputs[1].path))
            return "--render " + quoted(outputs[0].path) + " and --export-midi " + quoted(outputs[1].path) +
                   " are the same file; name two different files";
    }
    for (const Named& output : outputs) {
        const auto written = platform::fileIdentity(output.path);
        // An output not yet on disk cannot be any of the inputs, so it is skipped.
        if (!written)
            continue;
        for (const auto& soundfont : files.soundfonts)
            if (written == platform::fileIdentity(soundfont))
                return output.option + " " + quoted(output.path) + " is the soundfont " + quoted(soundfont) +
                       ", which it would destroy; name another file";
        if (!files.recording.empty() && written == platform::fileIdentity(files.recording))
            return output.option + " " + quoted(output.path) + " is the text process's recording " +
                   quoted(files.recording) + ", which it would destroy; name another file";
    }
    return {};
}

std::string durationInWords(double micros)
{
    const double hours = micros / 3600e6;
    char text[48];
    // Whole hours read as hours, anything else as seconds: 86400e6 gives "24 hours", 3600e6 gives
    // "1 hour", 5400e6 (1.5 hours) gives "5400 s".
    if (hours >= 1.0 && hours == std::floor(hours))
        std::snprintf(text, sizeof text, "%g hour%s", hours, hours == 1.0 ? "" : "s");
    else
        std::snprintf(text, sizeof text, "%g s", micros / 1e6);
    return text;
}

std::string tooLongBeforePlaying(std::optional<double> seconds, double ceilingMicros)
{
    // No --duration, or one within the ceiling, is no refusal.
    if (!seconds || *seconds * 1e6 <= ceilingMicros)
        return {};
    char text[160];
    std::snprintf(text, sizeof text, "--duration %g s is longer than the longest render, %s (%g s); ask for less",
                  *seconds, durationInWords(ceilingMicros).c_str(), ceilingMicros / 1e6);
    return text;
}

std::string tooLongAfterPlaying(const Performance& performance, const std::string& process,
                                const PerformanceLength& length, double ceilingMicros)
{
    if (!performance.beyondTheCeiling)
        return {};
    const std::string longest = durationInWords(ceilingMicros);
    if (length.repeats) {
        // The repeats whose end was reached before the performance stopped at the ceiling.
        const std::size_t within = performance.repeatEndsMicros.size();
        return std::to_string(*length.repeats) + " repeats of " + process + " last more than " + longest +
               ", the longest render (" + std::to_string(within) + (within == 1 ? " repeat fits" : " repeats fit") +
               "); ask for fewer";
    }
    if (length.seconds)
        return tooLongBeforePlaying(length.seconds, ceilingMicros);
    // Neither length given: the process ran up to the ceiling without ending by itself.
    return process + " lasts more than " + longest + ", the longest render";
}

} // namespace lw::render
