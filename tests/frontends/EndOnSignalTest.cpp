// Every front end ends the same way on a signal: the window, --play,
// --render while it writes and --export-midi alone, each against one
// SIGTERM, SIGINT or SIGHUP, a second signal while the first is being
// handled, and a front end that does not end when asked. (Working out any
// performance short enough to render takes too little time to catch here;
// the performance's own test covers a signal there.) Each ends with 128 + the signal and its message within
// its limit; a render leaves no file; --play and the window release every
// note before the device closes (heard through SDL's disk driver).
#include "audio/mix/MixAnalysis.h"
#include "audio/mix/MixFile.h"
#include "frontends/ProgramRun.h"
#include "frontends/StreamEnd.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace lw::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kRate = 48000;

enum class FrontEnd { Window, Play, RenderWriting, ExportAlone };
enum class Ending { Sigterm, Sigint, Sighup, SecondSignal, NoAnswer };

struct EndCase {
    FrontEnd frontEnd;
    Ending ending;
};

std::string nameOf(FrontEnd f);
std::string nameOf(Ending e);

void PrintTo(const EndCase& c, std::ostream* os)
{
    *os << nameOf(c.frontEnd) << " " << nameOf(c.ending);
}

std::string nameOf(FrontEnd f)
{
    switch (f) {
    case FrontEnd::Window: return "Window";
    case FrontEnd::Play: return "Play";
    case FrontEnd::RenderWriting: return "RenderWriting";
    case FrontEnd::ExportAlone: return "ExportMidiAlone";
    }
    return "?";
}

std::string nameOf(Ending e)
{
    switch (e) {
    case Ending::Sigterm: return "Sigterm";
    case Ending::Sigint: return "Sigint";
    case Ending::Sighup: return "Sighup";
    case Ending::SecondSignal: return "SecondSignalWhileEnding";
    case Ending::NoAnswer: return "FrontEndThatDoesNotEnd";
    }
    return "?";
}

// The signal as the program's messages name it.
std::string said(int signal)
{
    return signal == SIGINT ? "Ctrl+C" : signal == SIGTERM ? "SIGTERM" : "SIGHUP";
}

// Output of a shell command, for ldd.
std::string commandOutput(const std::string& command)
{
    std::string text;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe))
            text += buffer;
        ::pclose(pipe);
    }
    return text;
}

// A sanitizer's runtime must come first among preloaded libraries.
std::string sanitizerRuntime()
{
    std::string runtime =
        commandOutput(std::string("ldd ") + LW_PROGRAM + " | awk '/libasan|libtsan/ {printf \"%s \", $3}'");
    return runtime;
}

// Limits, with room for a busy two-core machine (and a sanitizer's build):
// the front ends aim at half a second for an orderly end, and took up to
// 1.9 s (the window) with the machine's load at 10. A front end that did not
// act on the signal would be ended by the watcher instead, with its message.
std::chrono::milliseconds orderlyLimit()
{
    return sanitizerRuntime().empty() ? 2000ms : 4000ms;
}
constexpr auto kPatience = 2000ms;

// Sets NAME=value in `env`, in place of any earlier value.
void setVariable(std::vector<std::string>& env, const std::string& name, const std::string& value)
{
    std::erase_if(env, [&](const std::string& v) { return v.rfind(name + "=", 0) == 0; });
    env.push_back(name + "=" + value);
}

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto until = Clock::now() + limit;
    while (Clock::now() < until) {
        if (done())
            return true;
        std::this_thread::sleep_for(20ms);
    }
    return done();
}

class EndOnSignal : public testing::TestWithParam<EndCase> {
protected:
    ScratchFolder folder;
    std::filesystem::path errors = folder.path().string() + ".stderr";
    std::filesystem::path stream = folder.path().string() + ".raw";
    std::filesystem::path home = folder.path().string() + ".home";

    ~EndOnSignal() override
    {
        std::filesystem::remove(errors);
        std::filesystem::remove(stream);
        std::filesystem::remove_all(home);
    }

    // Starts the front end and waits until it is at the phase the case
    // names; the process id, or -1.
    int startAtItsPhase(const EndCase& c)
    {
        const bool stalls = c.ending == Ending::NoAnswer;
        const std::string shim = sanitizerRuntime() + LW_STALL_SHIM;
        std::vector<std::string> args;
        std::vector<std::string> env{"DISPLAY=", "WAYLAND_DISPLAY=", "LD_PRELOAD=", "LW_STALL_IN=", "LW_SLOW_IN="};
        std::string readyLine;
        auto settle = 0ms;
        std::function<bool()> ready;
        switch (c.frontEnd) {
        case FrontEnd::Window: {
            std::filesystem::create_directories(home / "runtime");
            std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);
            env = {"QT_QPA_PLATFORM=offscreen",
                   "SDL_AUDIODRIVER=disk",
                   "SDL_DISKAUDIOFILE=" + stream.string(),
                   "XDG_RUNTIME_DIR=" + (home / "runtime").string(),
                   "XDG_CONFIG_HOME=" + (home / "config").string(),
                   "LD_PRELOAD=" + sanitizerRuntime() + LW_STARTUP_PROBE,
                   std::string("LW_PROBE_STEPS=row:2,start,") + (stalls ? "hang" : "ready")};
            readyLine = stalls ? "probe: main thread busy" : "probe: ready";
            settle = stalls ? 0ms : 2000ms;
            break;
        }
        case FrontEnd::Play:
            args = {"--play", "medium"};
            setVariable(env, "SDL_AUDIODRIVER", "disk");
            setVariable(env, "SDL_DISKAUDIOFILE", stream.string());
            if (stalls) {
                setVariable(env, "LD_PRELOAD", shim);
                setVariable(env, "LW_STALL_IN", "SDL_CloseAudioDevice");
            }
            readyLine = "loopwright10: playing medium";
            settle = 2000ms;
            break;
        case FrontEnd::RenderWriting:
            // Worked out at once, and hours of music: the writing has only
            // begun when the signal comes.
            args = {"--render", "out.wav", "--process", "medium", "--repeats", "50"};
            if (stalls) {
                setVariable(env, "LD_PRELOAD", shim);
                setVariable(env, "LW_STALL_IN", "sf_writef_float");
                readyLine = "stall: in sf_writef_float";
            } else {
                ready = [this] {
                    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
                        if (entry.path().filename().string().rfind(".out.wav.", 0) == 0 && entry.file_size() > 0)
                            return true;
                    return false;
                };
            }
            break;
        case FrontEnd::ExportAlone:
            if (stalls) {
                // Worked out at once; stuck putting the file in place.
                args = {"--export-midi", "out.mid", "--process", "medium", "--repeats", "2"};
                setVariable(env, "LD_PRELOAD", shim);
                setVariable(env, "LW_STALL_IN", "fsync");
                readyLine = "stall: in fsync";
            } else {
                // Worked out and written at once: the signal comes while the
                // file is being put in place, which is made to take a while.
                args = {"--export-midi", "out.mid", "--process", "medium", "--repeats", "2"};
                setVariable(env, "LD_PRELOAD", shim);
                setVariable(env, "LW_SLOW_IN", "fsync");
                setVariable(env, "LW_SLOW_MS", "400");
                readyLine = "slow: in fsync";
            }
            break;
        }
        const int pid = startProgram(args, folder.path(), env, errors);
        if (pid <= 0)
            return -1;
        if (!readyLine.empty())
            ready = [&] { return readFile(errors).find(readyLine) != std::string::npos; };
        if (ready && !eventually(ready, 30s)) {
            ::kill(pid, SIGKILL);
            waitForProgram(pid);
            ADD_FAILURE() << "never reached its phase: " << readFile(errors);
            return -1;
        }
        std::this_thread::sleep_for(settle);
        return pid;
    }
};

TEST_P(EndOnSignal, EndsWithItsStatusAndMessageWithinItsLimit)
{
    const EndCase c = GetParam();
    const int pid = startAtItsPhase(c);
    ASSERT_GT(pid, 0);

    int signal = SIGTERM;
    switch (c.ending) {
    case Ending::Sigint: signal = SIGINT; break;
    case Ending::Sighup: signal = SIGHUP; break;
    default: break;
    }
    const auto sent = Clock::now();
    ASSERT_EQ(::kill(pid, signal), 0);
    if (c.ending == Ending::SecondSignal) {
        ASSERT_EQ(::kill(pid, SIGINT), 0);
    }
    const int status = waitForProgram(pid);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent);
    const std::string text = readFile(errors);

    const bool render = c.frontEnd != FrontEnd::Window && c.frontEnd != FrontEnd::Play;
    switch (c.ending) {
    case Ending::SecondSignal: {
        // Both may be pending when the watcher reads them; whichever it reads
        // second ends the program, and is named.
        std::smatch m;
        ASSERT_TRUE(std::regex_search(text, m, std::regex("(Ctrl\\+C|SIGTERM) came while the program was ending")))
            << text;
        EXPECT_EQ(status, 128 + (m[1] == "Ctrl+C" ? SIGINT : SIGTERM)) << text;
        EXPECT_LE(took, orderlyLimit());
        break;
    }
    case Ending::NoAnswer:
        EXPECT_EQ(status, 128 + SIGTERM) << text;
        EXPECT_NE(text.find("SIGTERM received, but the program did not respond within 2000 ms"), std::string::npos)
            << text;
        EXPECT_GE(took, kPatience - 100ms);
        EXPECT_LE(took, kPatience + orderlyLimit());
        break;
    default: {
        EXPECT_EQ(status, 128 + signal) << text;
        EXPECT_LE(took, orderlyLimit()) << text;
        const std::string message = c.frontEnd == FrontEnd::Window ? said(signal) + " received; the window closed"
                                    : c.frontEnd == FrontEnd::Play
                                        ? "medium stopped by " + said(signal)
                                        : "render interrupted by " + said(signal) + "; no file written";
        EXPECT_NE(text.find(message), std::string::npos) << text;
        if (!render) {
            const audio::mix::Mix mix = audio::mix::readMix(stream, kRate);
            ASSERT_GT(mix.frames(), static_cast<std::size_t>(3 * kRate / 2)) << text;
            EXPECT_GT(audio::mix::peak(mix, {0, mix.frames() - kRate}), 0.05f) << "it did not play";
            // A held note would still sound as the device closes.
            EXPECT_GT(fallAtTheEnd(mix), 10.0) << "not every note was released";
        }
        break;
    }
    }
    if (render) {
        EXPECT_TRUE(folder.entries().empty()) << "left behind: " << testing::PrintToString(folder.entries());
    }
}

std::vector<EndCase> allCases()
{
    std::vector<EndCase> cases;
    for (FrontEnd f : {FrontEnd::Window, FrontEnd::Play, FrontEnd::RenderWriting, FrontEnd::ExportAlone})
        for (Ending e : {Ending::Sigterm, Ending::Sigint, Ending::Sighup, Ending::SecondSignal, Ending::NoAnswer})
            cases.push_back({f, e});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(FrontEndsAndEndings, EndOnSignal, testing::ValuesIn(allCases()),
                         [](const testing::TestParamInfo<EndCase>& info) {
                             return nameOf(info.param.frontEnd) + "_" + nameOf(info.param.ending);
                         });

} // namespace
} // namespace lw::test
