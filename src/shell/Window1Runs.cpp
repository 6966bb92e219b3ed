// The Run handlers: each plays its process from the process table on the
// instance's own thread, reaching the note player through the window at
// every note call. Each run draws from its own source (see WindowServices).
#include "shell/Window1.h"

#include "processes/ProcessTable.h"
#include "processes/RandomSource.h"
#include "score/Performer.h"

#include <optional>

namespace lw {

void Window1::playProcess(ProcessRun& run, ProcessId id)
{
    const ProcessEntry& entry = processEntry(id);
    // Every start draws afresh from its seed, as a render with that seed
    // does: a performance liked in the window can be rendered again.
    std::optional<SeededRandomSource> ownDraws;
    if (!services_.random) {
        const std::uint64_t seed = services_.seed ? *services_.seed : entropySeed();
        ownDraws.emplace(seed);
        if (entry.drawsAtRandom && !services_.seed && services_.seedDrawn)
            services_.seedDrawn(entry, seed);
    }
    RandomSource& random = services_.random ? *services_.random : static_cast<RandomSource&>(*ownDraws);
    Performer performer(notes_, run.stop, clock_);
    ProcessSurroundings surroundings{
        performer,
        random,
        stopEnabled_,
        // With no recording to ask there is nothing to accompany: the text
        // process ends as it does when the recording is over. Asked on the
        // music's time, which runs ahead of what is heard.
        [this, &performer] {
            auto recording = services_.recording();
            return recording && recording->playingAt(performer.musicalTimeMicros());
        },
        *member<ProcessThread>(entry.instanceName),
    };
    entry.play(surroundings);
}

// One line each: a table of which process each instance plays.
// clang-format off
void Window1::SlowDownSlowThread_Run(ProcessRun& run) { playProcess(run, ProcessId::Slow); }
void Window1::SlowDownMediumThread_Run(ProcessRun& run) { playProcess(run, ProcessId::Medium); }
void Window1::SlowDownFastThread_Run(ProcessRun& run) { playProcess(run, ProcessId::Fast); }
void Window1::InterruptedSlowDownThread_Run(ProcessRun& run) { playProcess(run, ProcessId::Interrupted); }
void Window1::SlowAndRestartThread_Run(ProcessRun& run) { playProcess(run, ProcessId::Restart); }
void Window1::SlowDownInBarThread_Run(ProcessRun& run) { playProcess(run, ProcessId::BarByBar); }
void Window1::SlowDownSlowKivoThread_Run(ProcessRun& run) { playProcess(run, ProcessId::Text); }
// clang-format on

} // namespace lw
