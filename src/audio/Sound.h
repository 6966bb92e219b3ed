#pragma once

namespace lw::audio {

// A recording that can be played through the program's audio device.
//
// Threads: setVolume, play and stop from the main thread; isPlaying from any
// thread. The guarantees the program relies on:
//   - after play returns, isPlaying is true until the recording has played to
//     its end or has been stopped, then false;
//   - stop on a recording that is not playing, or was never played, does nothing;
//   - play after the end or after a stop plays it again from the start;
//   - the volume set right before play applies to that play.
class Sound {
public:
    virtual ~Sound() = default;
    // 0 (silent) to 100 (full); values outside are clamped.
    virtual void setVolume(int volume) = 0;
    virtual void play() = 0;
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;
    // [any] Whether it still sounds where a note due at `dueMicros` on the
    // music's clock is placed: the music runs ahead of what is heard, so it
    // asks on its own time. A recording whose end is not known yet (still
    // decoding) answers isPlaying().
    virtual bool playingAt(double /*dueMicros*/) const { return isPlaying(); }
};

} // namespace lw::audio
