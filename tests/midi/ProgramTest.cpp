// The program itself with --midi-out, against a real JACK server and the
// tests' recorder: how every ending reaches the instrument, and what happens
// without a server.
#include "midi/OwnServer.h"
#include "midi/recorder/JackRecorder.h"
#include "support/ProgramEnvironment.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace lw::test {
namespace {

using namespace std::chrono_literals;

// Only the first size bytes of the fixed buffer are the message, so a two-byte program change
// compares as exactly two bytes.
std::vector<std::uint8_t> bytesOf(const ReceivedMidi& m)
{
    return {m.bytes.begin(), m.bytes.begin() + m.size};
}

// The program, started with `args` in the tests' own environment with `env`
// on top (see ProgramEnvironment.h), its standard error into `errFile`.
class Program {
public:
    // Both argv and envp are built before the fork, so the child only redirects and execs. The
    // char pointers point into envStrings and args, which the child's copy of memory still holds
    // at execve. argv[0] is LW_PROGRAM, and both arrays end in nullptr as execve requires.
    Program(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& errFile,
            const std::string& outFile = {})
    {
        std::vector<std::string> envStrings = programEnvironment(env);
        std::vector<char*> envp;
        for (auto& e : envStrings)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<char*> argv{const_cast<char*>(LW_PROGRAM)};
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            // In the child, standard error goes to errFile, truncated. If the file cannot be
            // opened, the child ends with 127, the same status as a failed exec.
            if (FILE* f = std::freopen(errFile.c_str(), "w", stderr); !f)
                _exit(127);
            // Standard output is redirected only when outFile is given; otherwise the child writes
            // to the test's own.
            if (!outFile.empty())
                if (FILE* f = std::freopen(outFile.c_str(), "w", stdout); !f)
                    _exit(127);
            execve(LW_PROGRAM, argv.data(), envp.data());
            // Reached only when execve fails.
            _exit(127);
        }
    }
    // A program not reaped through endWith is killed and reaped here, so no test leaves a player
    // running. pid_ stays -1 when fork failed, and then nothing is killed.
    ~Program()
    {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    // Sends `signal` (0: none) and waits at most `limit` for the end; the
    // exit status, or -1 when it did not end.
    int endWith(int signal, std::chrono::milliseconds limit)
    {
        // With signal 0 this only waits, for a program that ends by itself.
        if (signal != 0)
            kill(pid_, signal);
        const auto deadline = std::chrono::steady_clock::now() + limit;
        int status = 0;
        // Polls every 5 ms; WNOHANG makes waitpid return 0 while the child still runs. The
        // deadline is checked only after a poll finds it running, so a program that has already
        // ended is reaped even past the limit.
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline)
                return -1;
            std::this_thread::sleep_for(5ms);
        }
        // Once reaped, the pid may belong to another process, so the destructor must not kill it.
        ended_ = true;
        // A death by signal maps to 128 plus the signal, as a shell reports it. SIGTERM (15 on
        // Linux) gives 143, which the tests compare against 128 + SIGTERM.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    pid_t pid_ = -1;
    bool ended_ = false;
};

std::string readAll(const std::string& path)
{
    // A missing file reads as an empty string, so a test may read the error file before the
    // program has written anything.
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string scratch(const std::string& name)
{
    // LW_SCRATCH_DIR is a string literal, joined with the slash at compile time.
    return std::string(LW_SCRATCH_DIR "/") + name;
}

// The last 130 messages must be the ending on channel 1: note-on with velocity 0 for notes 0 to
// 127 in order, then CC 120 and CC 123. With 150 messages, the releases are indices 20 to 147, CC
// 120 is 148 and CC 123 is 149.
void expectTheEndingLast(const std::vector<ReceivedMidi>& received)
{
    // Asserted first, so end - 130 cannot wrap below zero.
    ASSERT_GE(received.size(), 130u);
    const std::size_t end = received.size();
    for (int n = 0; n < 128; ++n)
        ASSERT_EQ(bytesOf(received[end - 130 + n]), (std::vector<std::uint8_t>{0x90, static_cast<std::uint8_t>(n), 0}))
            << "release " << n;
    EXPECT_EQ(bytesOf(received[end - 2]), (std::vector<std::uint8_t>{0xB0, 120, 0}));
    EXPECT_EQ(bytesOf(received[end - 1]), (std::vector<std::uint8_t>{0xB0, 123, 0}));
}

// Waiting for more than 40 messages puts the signal in the middle of play. The exit status must
// then be the signal's, the first message the program change to 0, and standard error must not
// mention JACK at all.
TEST(Program, SigtermWhilePlayingFromTheTerminalEndsWithReleasesThenSoundAndNotesOff)
{
    std::string why;
    auto recorder = JackRecorder::open("lwrec", why);
    ASSERT_TRUE(recorder) << why;
    const std::string err = scratch("sigterm-play.err");
    Program program({"--play", "medium", "--midi-out", "lwrec:in"}, {"SDL_AUDIODRIVER=dummy"}, err);
    ASSERT_TRUE(eventually([&] { return recorder->events().size() > 40; }, 15s)) << readAll(err);
    EXPECT_EQ(program.endWith(SIGTERM, 10s), 128 + SIGTERM) << readAll(err);
    const auto received = recorder->events();
    EXPECT_EQ(bytesOf(received.front()), (std::vector<std::uint8_t>{0xC0, 0}));
    expectTheEndingLast(received);
    EXPECT_EQ(readAll(err).find("JACK"), std::string::npos) << readAll(err);
}

TEST(Program, SigtermToTheWindowSendsTheEndingBeforeTheClientCloses)
{
    std::string why;
    auto recorder = JackRecorder::open("lwrec", why);
    ASSERT_TRUE(recorder) << why;
    const std::string err = scratch("sigterm-window.err");
    // The port is named only by a part of it, and without --play, so the program comes up with its
    // window on the offscreen platform.
    Program program({"--midi-out", "lwrec", "--no-program-change", "--midi-channel", "2"},
                    {"QT_QPA_PLATFORM=offscreen", "SDL_AUDIODRIVER=dummy"}, err);
    // Up once its port is connected to the recorder.
    ASSERT_TRUE(eventually([&] { return recorder->connections() > 0; }, 15s)) << readAll(err);
    std::this_thread::sleep_for(300ms); // the window and its quit watcher come up
    EXPECT_EQ(program.endWith(SIGTERM, 10s), 128 + SIGTERM) << readAll(err);
    auto received = recorder->events();
    // No program change; the quit's sweep, once, followed by All Sound Off
    // and All Notes Off; nothing else.
    ASSERT_EQ(received.size(), 130u);
    // Channel 2 is status nibble 1, so 0x91 is a note-on and 0xB1 a controller. Subtracting 1
    // moves each message to channel 1, so expectTheEndingLast, which checks 0x90 and 0xB0, applies
    // unchanged.
    for (auto& m : received) { // channel 2 on the wire
        ASSERT_TRUE(m.bytes[0] == 0x91 || m.bytes[0] == 0xB1) << int(m.bytes[0]);
        m.bytes[0] = static_cast<std::uint8_t>(m.bytes[0] - 1);
    }
    expectTheEndingLast(received);
}

TEST(Program, WithoutAServerSaysWhatToStartAndPlaysOnThePiano)
{
    const std::string err = scratch("no-server.err");
    const std::string mix = scratch("no-server.raw");
    // SDL's disk driver writes the mix to this file. Removing it first keeps an earlier run's
    // samples from passing the peak check.
    std::remove(mix.c_str());
    Program program({"--play", "medium", "--midi-out"},
                    {"JACK_DEFAULT_SERVER=lw-no-such-server", "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + mix}, err);
    // There is no recorder to wait on, so a fixed 1.5 s lets the line be said and some notes be
    // mixed.
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(program.endWith(SIGTERM, 10s), 128 + SIGTERM) << readAll(err);
    const std::string said = readAll(err);
    const std::string line = "no JACK server is running: start one (jackd, or PipeWire's JACK";
    ASSERT_NE(said.find(line), std::string::npos) << said;
    // Searching again from one past the first match finds something only if the line was said
    // twice.
    EXPECT_EQ(said.find(line, said.find(line) + 1), std::string::npos) << "said once";
    // The built-in piano was heard: the mix (32-bit float) is not silent.
    std::ifstream in(mix, std::ios::binary);
    std::vector<float> samples;
    float s;
    // Floats are read until a short read, so a trailing partial sample is dropped.
    while (in.read(reinterpret_cast<char*>(&s), sizeof s))
        samples.push_back(s);
    float peak = 0;
    for (float x : samples)
        peak = std::max(peak, std::abs(x));
    EXPECT_GT(peak, 0.01f) << samples.size() << " samples";
}

TEST(Program, ServerKilledWhilePlayingSaysSoOnceAndQuitsWithoutHanging)
{
    const std::string name = ownServerName("killed-program");
    OwnServer server(name);
    ASSERT_TRUE(server.started()) << "could not start a JACK server named " << name;
    const std::string err = scratch("server-killed.err");
    Program program({"--play", "medium", "--midi-out"}, {"JACK_DEFAULT_SERVER=" + name, "SDL_AUDIODRIVER=dummy"}, err);
    // Waiting for the "playing medium" line on standard error makes the server's stop fall during
    // play.
    ASSERT_TRUE(eventually([&] { return readAll(err).find("playing medium") != std::string::npos; }, 15s))
        << readAll(err);
    std::this_thread::sleep_for(500ms);
    server.stop();
    std::this_thread::sleep_for(1000ms); // several steps on the built-in piano
    // Ending within 10 s with the signal's status shows that closing the client of a server that
    // is gone did not hang.
    EXPECT_EQ(program.endWith(SIGTERM, 10s), 128 + SIGTERM) << readAll(err);
    const std::string said = readAll(err);
    const std::string line = "the JACK server has gone away; playing on the built-in piano";
    ASSERT_NE(said.find(line), std::string::npos) << said;
    EXPECT_EQ(said.find(line, said.find(line) + 1), std::string::npos) << "said once";
}

// The peak of a mix written by SDL's disk driver (32-bit float).
float peakOf(const std::string& mix)
{
    // A missing or empty file gives a peak of 0.
    std::ifstream in(mix, std::ios::binary);
    float s = 0;
    float peak = 0;
    while (in.read(reinterpret_cast<char*>(&s), sizeof s))
        peak = std::max(peak, std::abs(s));
    return peak;
}

TEST(Program, PianoBesideMidiOutSoundsAsTheMidiGoesOut)
{
    std::string why;
    auto recorder = JackRecorder::open("lwrec", why);
    ASSERT_TRUE(recorder) << why;
    const std::string err = scratch("piano-beside.err");
    const std::string mix = scratch("piano-beside.raw");
    std::remove(mix.c_str());
    Program program({"--play", "medium", "--midi-out", "lwrec:in", "--piano"},
                    {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + mix}, err);
    // The recorder's count is used only here. It keeps the first run's events, so the second run
    // below waits a fixed time instead.
    ASSERT_TRUE(eventually([&] { return recorder->events().size() > 40; }, 15s)) << readAll(err);
    EXPECT_EQ(program.endWith(SIGTERM, 10s), 128 + SIGTERM) << readAll(err);
    // Both heard: the instrument downstream, and the built-in piano.
    expectTheEndingLast(recorder->events());
    EXPECT_GT(peakOf(mix), 0.05f) << "the built-in piano was silent beside MIDI out";
    // Without --piano the built-in piano stays silent: the same check tells the two apart.
    const std::string quiet = scratch("piano-not-beside.raw");
    std::remove(quiet.c_str());
    Program alone({"--play", "medium", "--midi-out", "lwrec:in"},
                  {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + quiet}, err);
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(alone.endWith(SIGTERM, 10s), 128 + SIGTERM) << readAll(err);
    // Without --piano the mix must stay below 0.001, far under the 0.05 required beside MIDI out.
    EXPECT_LT(peakOf(quiet), 0.001f);
}

TEST(Program, ListsTheMidiInputsOfTheRunningServerAndSaysWhenThereIsNone)
{
    std::string why;
    auto recorder = JackRecorder::open("lwrec", why);
    ASSERT_TRUE(recorder) << why;
    const std::string err = scratch("list.err");
    const std::string out = scratch("list.out");
    // Standard output is captured, since the listing is printed there.
    Program listing({"--list-midi-outputs"}, {}, err, out);
    EXPECT_EQ(listing.endWith(0, 10s), 0) << readAll(err);
    const std::string listed = readAll(out);
    // Prefixing a newline makes the search match only a whole line, the first line included.
    EXPECT_NE(("\n" + listed).find("\nlwrec:in\n"), std::string::npos) << listed;
    // The program's own client ports must not be offered as outputs.
    EXPECT_EQ(listed.find("loopwright10:"), std::string::npos) << "its own ports are not offered: " << listed;
    EXPECT_EQ(readAll(err), "");

    // Both files are reused and truncated by the child's freopen, so the reads below see only this
    // run.
    Program none({"--list-midi-outputs"}, {"JACK_DEFAULT_SERVER=lw-no-such-server"}, err, out);
    // Without a server, listing exits with 1, prints nothing on standard output, and writes
    // exactly the one line on standard error.
    EXPECT_EQ(none.endWith(0, 10s), 1) << readAll(err);
    EXPECT_EQ(readAll(out), "");
    EXPECT_EQ(readAll(err), "loopwright10: no JACK server is running: start one (jackd, or PipeWire's JACK with "
                            "pw-jack) and try again\n");
}

// A server that is stopped (SIGSTOP), not gone, answers nothing: the program
// still ends within 3 s of its signal, says why, and leaves nothing behind
// once the server runs again.
TEST(Program, AStoppedServerDoesNotHoldTheProgramAtItsEnd)
{
    const std::string name = ownServerName("stopped-program");
    OwnServer server(name);
    ASSERT_TRUE(server.started()) << "could not start a JACK server named " << name;
    // The pid comes from the file the start script wrote. The server process itself is needed, to
    // stop and continue it with signals.
    const pid_t jackd = server.pid();
    ASSERT_GT(jackd, 0);
    const std::string err = scratch("server-stopped.err");
    Program program({"--play", "medium", "--midi-out"}, {"JACK_DEFAULT_SERVER=" + name, "SDL_AUDIODRIVER=dummy"}, err);
    ASSERT_TRUE(eventually([&] { return readAll(err).find("playing medium") != std::string::npos; }, 15s))
        << readAll(err);
    std::this_thread::sleep_for(500ms);
    ::kill(jackd, SIGSTOP);
    // The 3 s limit is what the test claims. The server is continued right after, whatever the
    // outcome, so the later checks and the destructor's stop meet a running server.
    const int status = program.endWith(SIGTERM, 3s);
    ::kill(jackd, SIGCONT);
    EXPECT_EQ(status, 128 + SIGTERM) << readAll(err);
    const std::string said = readAll(err);
    const std::string line = "the JACK server did not answer as the MIDI output closed";
    ASSERT_NE(said.find(line), std::string::npos) << said;
    EXPECT_EQ(said.find(line, said.find(line) + 1), std::string::npos) << "said once";
    // Running again, the server drops the client whose process has ended,
    // and its semaphore goes with it.
    const std::string lsp = "jack_lsp -s " + name + " 2>/dev/null | grep -q '^loopwright10:'";
    // grep -q succeeds while some port line starts with the program's client name. The command
    // fails once the client is gone, and the wait allows up to 10 s.
    EXPECT_TRUE(eventually([&] { return std::system(lsp.c_str()) != 0; }, 10s)) << "the client is still there";
    // The semaphore file for this server's client, under /dev/shm, must be removed as well.
    const std::string semaphore = "/dev/shm/jack_sem.0_" + name + "_loopwright10";
    EXPECT_TRUE(eventually([&] { return !std::filesystem::exists(semaphore); }, 10s)) << semaphore;
}

} // namespace
} // namespace lw::test
