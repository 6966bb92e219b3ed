// --play from a terminal, through SDL's disk driver: the program plays until
// SIGTERM or for its length, then ends as the stop button does, and quickly;
// the lines it redraws on a terminal; the environment it runs in.
#include "audio/mix/MixAnalysis.h"
#include "audio/mix/MixFile.h"
#include "frontends/ProgramRun.h"
#include "frontends/StreamEnd.h"
#include "support/ProgramEnvironment.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <thread>

namespace lw::test {
namespace {

constexpr int kRate = 48000;

TEST(PlayFromTerminal, EndsOnSigtermWithItsStatusAndEveryPianoNoteReleased)
{
    ScratchFolder folder;
    const auto stream = folder.path() / "stream.raw";
    const auto errors = folder.path() / "errors.txt";
    const int pid = startProgram(
        {"--play", "medium"}, folder.path(),
        {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + stream.string(), "DISPLAY=", "WAYLAND_DISPLAY="}, errors);
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    EXPECT_EQ(waitForProgram(pid), 128 + SIGTERM) << readFile(errors);

    const audio::mix::Mix mix = audio::mix::readMix(stream, kRate);
    ASSERT_GT(mix.frames(), static_cast<std::size_t>(2 * kRate)) << readFile(errors);
    // It played...
    EXPECT_GT(audio::mix::peak(mix, {0, mix.frameAt(2.5)}), 0.05f);
    // ...and every note was released before the device closed: the sound
    // falls before the closing fade. A note still held would still sound.
    EXPECT_GT(fallAtTheEnd(mix), 10.0);
}

// Waits for a started program at most `limit`; its status, or -1 after
// killing it when it did not end by itself.
int waitAtMost(int pid, std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The last tenth of a second of the stream, in dBFS.
double lastTenthLevel(const audio::mix::Mix& mix)
{
    const std::size_t tenth = kRate / 10;
    return audio::mix::decibels(audio::mix::rms(mix, {mix.frames() - tenth, tenth}));
}

// --duration (and --repeats, the same path) end the play by itself, released.
TEST(PlayFromTerminal, EndsByItselfAfterItsDurationWithEveryNoteReleased)
{
    ScratchFolder folder;
    const auto stream = folder.path() / "stream.raw";
    const auto errors = folder.path() / "errors.txt";
    const int pid = startProgram({"--play", "--process", "medium", "--duration", "2"}, folder.path(),
                                 {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + stream.string()}, errors);
    ASSERT_GT(pid, 0);
    // About 3 s: the 2 s, the 1 s ring-out and the start. The limit
    // leaves room for a loaded machine; without an end it is never met.
    EXPECT_EQ(waitAtMost(pid, std::chrono::seconds(30)), 0) << readFile(errors);
    const std::string said = readFile(errors);
    EXPECT_NE(said.find("loopwright10: playing medium for 2 s; Ctrl+C or SIGTERM stops\n"), std::string::npos) << said;
    EXPECT_NE(said.find("loopwright10: medium played its duration after"), std::string::npos) << said;

    // Its duration and the ring-out, counted on the stream: SDL's disk driver
    // takes its first blocks faster than real time, so the wall clock is no
    // measure of what was played.
    const audio::mix::Mix mix = audio::mix::readMix(stream, kRate);
    ASSERT_GT(mix.frames(), static_cast<std::size_t>(3 * kRate)) << "it ended before its duration and ring-out\n"
                                                                 << said;
    EXPECT_GT(audio::mix::peak(mix, {0, mix.frameAt(1.5)}), 0.05f);
    EXPECT_LT(lastTenthLevel(mix), -80.0);
}

// A caller's own settings of what the program reads do not reach it: the
// test's replace them (they used to come second, and lose).
TEST(PlayFromTerminal, TheTestsEnvironmentReplacesTheCallers)
{
    struct Hostile {
        const char* name;
        const char* value;
        std::optional<std::string> before;
    } hostile[] = {{"SDL_AUDIODRIVER", "nosuch", {}},
                   {"DISPLAY", ":99", {}},
                   {"LOOPWRIGHT_SOUNDFONT", "/nonexistent/font.sf2", {}}};
    for (Hostile& h : hostile) {
        if (const char* v = std::getenv(h.name))
            h.before = v;
        ::setenv(h.name, h.value, 1);
    }
    ScratchFolder folder;
    const auto stream = folder.path() / "stream.raw";
    const ProgramResult play = runProgram({"--play", "slow", "--duration", "1"}, folder.path(),
                                          {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + stream.string()});
    // No display given: the caller's :99 must not be tried.
    const ProgramResult window = runProgram({}, folder.path(), {"DISPLAY", "WAYLAND_DISPLAY"});
    const std::vector<std::string> env = programEnvironment({"SDL_AUDIODRIVER=disk", "DISPLAY"});
    for (Hostile& h : hostile) {
        if (h.before)
            ::setenv(h.name, h.before->c_str(), 1);
        else
            ::unsetenv(h.name);
    }

    EXPECT_EQ(play.status, 0) << play.stderrText;
    EXPECT_EQ(play.stderrText.find("No audio device"), std::string::npos) << play.stderrText;
    EXPECT_EQ(play.stderrText.find("LOOPWRIGHT_SOUNDFONT"), std::string::npos) << play.stderrText;
    EXPECT_GT(audio::mix::peak(audio::mix::readMix(stream, kRate)), 0.05f) << play.stderrText;
    EXPECT_EQ(window.status, 1) << window.stderrText;
    EXPECT_NE(window.stderrText.find("DISPLAY is not set"), std::string::npos) << window.stderrText;
    // Each name once, the test's value, the caller's gone.
    EXPECT_EQ(
        std::count_if(env.begin(), env.end(), [](const std::string& e) { return e.rfind("SDL_AUDIODRIVER=", 0) == 0; }),
        1);
    EXPECT_NE(std::find(env.begin(), env.end(), "SDL_AUDIODRIVER=disk"), env.end());
    EXPECT_EQ(std::count_if(env.begin(), env.end(), [](const std::string& e) { return e.rfind("DISPLAY=", 0) == 0; }),
              0);
    EXPECT_EQ(std::count_if(env.begin(), env.end(),
                            [](const std::string& e) { return e.rfind("LOOPWRIGHT_SOUNDFONT=", 0) == 0; }),
              0);
}

// The lines redrawn in place on a terminal: --play's status line and the
// render's progress line, each on a pseudo-terminal, each cleared or ended
// before the last message.
std::vector<std::string> redraws(const std::string& output)
{
    std::vector<std::string> lines;
    for (std::size_t at = output.find('\r'); at != std::string::npos; at = output.find('\r', at + 1)) {
        const std::size_t end = output.find_first_of("\r\n", at + 1);
        lines.push_back(output.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1));
    }
    return lines;
}

TEST(OnATerminal, PlayRedrawsItsStatusLineAndEndsItBeforeItsLastWord)
{
    ScratchFolder folder;
    const TerminalResult run = runProgramOnTerminal({"--play", "medium", "--seed", "1"}, folder.path(),
                                                    {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=/dev/null"}, 2.5);
    EXPECT_EQ(run.status, 128 + SIGTERM) << run.output;
    const std::vector<std::string> lines = redraws(run.output);
    ASSERT_GE(lines.size(), 5u) << run.output;
    // "medium  repeat 1  step 175.0 ms  bass 10  0:02", cleared to the end.
    EXPECT_EQ(lines.front().rfind("medium  repeat ", 0), 0u) << lines.front();
    EXPECT_NE(lines.back().find("medium  repeat 1  step 175.0 ms  bass 10  0:0"), std::string::npos) << lines.back();
    for (const std::string& line : lines)
        EXPECT_EQ(line.substr(line.size() - 3), "\033[K") << line;
    // The line is ended before the last word, which stands on its own line.
    EXPECT_NE(run.output.find("\033[K\nloopwright10: medium stopped by SIGTERM after 0:0"), std::string::npos)
        << run.output;
    // On a terminal the line says it all: no "playing" line first.
    EXPECT_EQ(run.output.find("loopwright10: playing"), std::string::npos) << run.output;
}

TEST(OnATerminal, RenderRedrawsItsProgressLineAndClearsIt)
{
    ScratchFolder folder;
    const TerminalResult run =
        runProgramOnTerminal({"--render", "medium.wav", "--process", "medium", "--repeats", "3"}, folder.path(), {});
    EXPECT_EQ(run.status, 0) << run.output;
    std::vector<std::string> lines = redraws(run.output);
    // The last \r clears the line; those before it draw it.
    ASSERT_GE(lines.size(), 3u) << run.output;
    EXPECT_EQ(lines.back().rfind("\033[K", 0), 0u) << lines.back();
    lines.pop_back();
    int lastShare = -1;
    for (const std::string& line : lines) {
        EXPECT_EQ(line.rfind("medium", 0), 0u) << line;
        EXPECT_NE(line.find(" of 3 ["), std::string::npos) << line;
        const std::size_t percent = line.find("%");
        ASSERT_NE(percent, std::string::npos) << line;
        const int share = std::stoi(line.substr(percent - 3, 3));
        EXPECT_GE(share, lastShare) << line;
        lastShare = share;
    }
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "medium.wav"));
    // Off a terminal there is no line to redraw.
    const ProgramResult plain =
        runProgram({"--render", "again.wav", "--process", "medium", "--repeats", "1"}, folder.path());
    EXPECT_EQ(plain.status, 0) << plain.stderrText;
    EXPECT_EQ(plain.stderrText.find('\r'), std::string::npos) << plain.stderrText;
}

} // namespace
} // namespace lw::test
