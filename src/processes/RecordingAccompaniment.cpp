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
    self.AddUserInterfaceUpdate({{kStopButtonUpdate, false}});
    self.Stop();
}

} // namespace lw
