#include "processes/RecordingAccompaniment.h"

#include "processes/DelayRules.h"
#include "processes/ProcessThread.h"
#include "processes/SteadySlowDown.h"
#include "score/Performer.h"

namespace lw {

void playAlongRecording(Performer& performer, const RecordingPlaying& recordingPlaying, ProcessThread& self)
{
    SteadyProgress progress{kStartingDelay, kStartingBassVelocity};
    // The end of the recording is noticed only between repeats: a repeat
    // always plays to its end.
    while (recordingPlaying())
        playSteadyRepeat(performer, progress, kSlowRate);

    performer.allNotesOff();
    // The window goes back to idle as the releases sound, not as they are
    // queued a lookahead ahead of them.
    performer.waitUntilHeard();
    self.AddUserInterfaceUpdate({{kStopButtonUpdate, false}});
    self.Stop();
}

} // namespace lw
