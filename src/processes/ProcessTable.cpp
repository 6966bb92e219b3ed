/*
 * Holds the seven processes in one constant table and finds entries in it by id, by command name
 * and by menu row, each with a linear scan. Each play wrapper takes from ProcessSurroundings only
 * what its process needs. Slow and Text share menu row 0 and differ only in whether they play with
 * the recording, so the menu's text switch picks between them.
 */
#include "processes/ProcessTable.h"

#include "processes/BarByBarSlowDown.h"
#include "processes/DrawnSlowDowns.h"
#include "processes/SteadySlowDown.h"

#include <algorithm>
#include <array>

namespace lw {

namespace {

void playSlow(ProcessSurroundings& s)
{
    // The three steady processes differ only in the rate passed here.
    playSteadySlowDown(s.performer, kSlowRate);
}
void playMedium(ProcessSurroundings& s)
{
    playSteadySlowDown(s.performer, kMediumRate);
}
void playFast(ProcessSurroundings& s)
{
    playSteadySlowDown(s.performer, kFastRate);
}
void playInterrupted(ProcessSurroundings& s)
{
    playInterruptedSlowDown(s.performer, s.random, s.stopButtonEnabled);
}
void playRestart(ProcessSurroundings& s)
{
    playSlowAndRestart(s.performer, s.random);
}
void playBarByBar(ProcessSurroundings& s)
{
    playBarByBarSlowDown(s.performer, s.random);
}
void playText(ProcessSurroundings& s)
{
    // Only the text process uses the recording and its own entry.
    playAlongRecording(s.performer, s.recordingPlaying, s.self);
}

// The order here is the order processTable() lists them in.
constexpr std::array<ProcessEntry, 7> kProcesses{{
    {ProcessId::Slow, "slow", "SlowDownSlowThread", 0, "slow down speed 1 (slow)", false, false, 1,
     "each step grows by 1/16 a repeat, the bass by 5", &playSlow},
    {ProcessId::Medium, "medium", "SlowDownMediumThread", 1, "slow down speed 2 (medium)", false, false, 3,
     "each step grows by 1/8 a repeat, the bass by 10", &playMedium},
    {ProcessId::Fast, "fast", "SlowDownFastThread", 2, "slow down speed 3 (fast)", false, false, 2,
     "each step grows by 1/4 a repeat, the bass by 15", &playFast},
    {ProcessId::Interrupted, "interrupted", "InterruptedSlowDownThread", 3, "interrupted slow down", false, true, 4,
     "grows by 1/4 a repeat, or one repeat in five shrinks by 1/4 (never below 62.5 ms)", &playInterrupted},
    {ProcessId::Restart, "restart", "SlowAndRestartThread", 4, "slow and restart", false, true, 5,
     "grows by 1/4 a repeat, or one repeat in five goes back to 175 ms", &playRestart},
    {ProcessId::BarByBar, "bar-by-bar", "SlowDownInBarThread", 5, "slow down bar by bar", false, true, 6,
     "grows by 1/4 before each bar unless its chord drew one in five", &playBarByBar},
    {ProcessId::Text, "text", "SlowDownSlowKivoThread", 0, "slow down speed 1 (slow)", true, false, 0,
     "the slow process along the spoken recording; ends with it", &playText},
}};

} // namespace

std::span<const ProcessEntry> processTable()
{
    return kProcesses;
}

const ProcessEntry& processEntry(ProcessId id)
{
    // The search assumes every id it is given has an entry.
    return *std::find_if(kProcesses.begin(), kProcesses.end(), [id](const ProcessEntry& e) { return e.id == id; });
}

const ProcessEntry* processNamed(std::string_view commandName)
{
    // Exact, case-sensitive match: "bar-by-bar" finds BarByBar, and any unknown name gives
    // nullptr.
    for (const ProcessEntry& e : kProcesses)
        if (e.commandName == commandName)
            return &e;
    return nullptr;
}

const ProcessEntry* processForMenu(int row, bool textSelected)
{
    // The switch is read only for row 0.
    const bool withRecording = row == 0 && textSelected;
    // Row 0 with the switch on gives Text, with it off Slow; row 3 gives Interrupted whatever the
    // switch says; a row with no entry gives nullptr.
    for (const ProcessEntry& e : kProcesses)
        if (e.menuRow == row && e.withRecording == withRecording)
            return &e;
    return nullptr;
}

int processMenuRows()
{
    // Highest row plus one: rows 0 to 5 give 6, so an entry with a new row widens the menu without
    // another change here.
    int rows = 0;
    for (const ProcessEntry& e : kProcesses)
        rows = std::max(rows, e.menuRow + 1);
    return rows;
}

} // namespace lw
