#pragma once

#include <functional>

namespace lw {

class Performer;
class ProcessThread;

// Asks whether the recording still plays; false also when there is no
// recording to ask (then there is nothing to accompany).
using RecordingPlaying = std::function<bool()>;

// The recording's volume (0 to 100) in every front end: the window, --play
// and the render.
inline constexpr int kRecordingVolume = 40;

// The key of the one update a process sends: the recording is over.
inline constexpr const char* kStopButtonUpdate = "stopButton";

// Plays the steady slow process's repeats while the recording plays, asking
// before every repeat (the first included). When it has ended: releases every
// note, and once they sound posts the "stopButton" update on `self` and stops
// `self`.
void playAlongRecording(Performer& performer, const RecordingPlaying& recordingPlaying, ProcessThread& self);

} // namespace lw
