#pragma once

// The thread tags. Every function on the real-time path says, first in its
// comment, which thread may call it, in one of these words in brackets, so
// that `grep -rn '\[callback\]'` finds everything a callback may run:
//
//   [main]      the main thread (the window's, the terminal's), and set-up
//               and tear-down anywhere before or after the threads below run
//   [music]     a process's thread, playing the music (its Performer): may
//               wait, may lock the note lock
//   [piano]     the piano's render thread (PianoAhead), or a render's own
//               thread: real-time where allowed; may call the synthesiser,
//               never waits on a lock another thread holds
//   [callback]  the audio device's callback: no lock, no allocation, no
//               file, no log, no synthesiser call
//   [jack]      the JACK process callback: the same rules as [callback]
//   [producer]  the one thread that fills a queue (callers take turns under
//               a lock of their own); [consumer] the one that empties it.
//               Which threads those are is said where the queue is made.
//   [any]       any thread
//
// A tag followed by ", under the note lock" says what the caller holds.
// Between threads: the note and MIDI queues and the recording's commands go
// through one ring type (audio/SpscQueue.h); the piano's rendered frames
// through PianoRing, whose reader may run ahead of its writer.
