// The Run handlers: each plays its process on the instance's own thread,
// reaching the note player through the window at every note call.
#include "shell/Window1.h"

#include "processes/BarByBarSlowDown.h"
#include "processes/DrawnSlowDowns.h"
#include "processes/RecordingAccompaniment.h"
#include "processes/SteadySlowDown.h"
#include "score/Performer.h"

namespace lw {

Performer Window1::performerFor(ProcessRun& run)
{
    return Performer(notes_, run.stop, clock_);
}

void Window1::SlowDownSlowThread_Run(ProcessRun& run)
{
    Performer p = performerFor(run);
    playSteadySlowDown(p, kSlowRate);
}

void Window1::SlowDownMediumThread_Run(ProcessRun& run)
{
    Performer p = performerFor(run);
    playSteadySlowDown(p, kMediumRate);
}

void Window1::SlowDownFastThread_Run(ProcessRun& run)
{
    Performer p = performerFor(run);
    playSteadySlowDown(p, kFastRate);
}

void Window1::InterruptedSlowDownThread_Run(ProcessRun& run)
{
    Performer p = performerFor(run);
    playInterruptedSlowDown(p, random_, stopEnabled_);
}

void Window1::SlowAndRestartThread_Run(ProcessRun& run)
{
    Performer p = performerFor(run);
    playSlowAndRestart(p, random_);
}

void Window1::SlowDownInBarThread_Run(ProcessRun& run)
{
    Performer p = performerFor(run);
    playBarByBarSlowDown(p, random_);
}

void Window1::SlowDownSlowKivoThread_Run(ProcessRun& run)
{
    Performer p = performerFor(run);
    // With no recording to ask there is nothing to accompany: the process
    // ends as it does when the recording is over.
    playAlongRecording(
        p,
        [this] {
            auto recording = services_.recording();
            return recording && recording->isPlaying();
        },
        *member<ProcessThread>("SlowDownSlowKivoThread"));
}

} // namespace lw
