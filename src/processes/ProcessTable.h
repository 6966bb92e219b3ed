#pragma once

#include "processes/RecordingAccompaniment.h"

#include <atomic>
#include <optional>
#include <span>
#include <string_view>

namespace lw {

class Performer;
class ProcessThread;
class RandomSource;

// The processes by what they do in the music.
enum class ProcessId { Slow, Medium, Fast, Interrupted, Restart, BarByBar, Text };

// What a routine may reach while it plays. Each routine uses only its part:
// the draws (interrupted, restart, bar-by-bar), the stop button's state
// (interrupted), the recording and its own thread (text).
struct ProcessSurroundings {
    Performer& performer;
    RandomSource& random;
    const std::atomic<bool>& stopButtonEnabled;
    RecordingPlaying recordingPlaying;
    ProcessThread& self;
};

// One process: its names, where it sits in the window, and its routine.
struct ProcessEntry {
    ProcessId id;
    // The name on the command line.
    std::string_view commandName;
    // The window's process instance that plays it (a fixed name, kept as given).
    std::string_view instanceName;
    // The row of the window's process menu that starts it, and that row's
    // text; the text process shares row 0 with the slow one and is chosen
    // by the "text" segment instead of "play".
    int menuRow;
    std::string_view menuText;
    bool withRecording;
    // Whether its repeats depend on random draws (and so on a seed).
    bool drawsAtRandom;
    // When the stop handler stops it: 0 first.
    int stopOrder;
    // One line for the command line's list.
    std::string_view summary;
    // Plays until stopped (ProcessStopped), or until the process ends by
    // itself; on the process's own thread.
    void (*play)(ProcessSurroundings& surroundings);
};

// Any thread. Every process, in menu order with the text process last.
std::span<const ProcessEntry> processTable();
// Any thread.
const ProcessEntry& processEntry(ProcessId id);
// Any thread. The process with that command-line name, or nullptr.
const ProcessEntry* processNamed(std::string_view commandName);
// Any thread. What the window's start plays for a menu row (0..5) and the
// text/play switch; nullptr for a row the menu does not have.
const ProcessEntry* processForMenu(int row, bool textSelected);
// Any thread. The number of rows of the process menu.
int processMenuRows();

} // namespace lw
