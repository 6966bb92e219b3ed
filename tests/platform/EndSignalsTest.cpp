// The one way to end on a signal: asked once, ended by the front end in
// time, or ended early by the watcher with 128 + the signal.
#include "platform/EndSignals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <thread>
#include <unistd.h>

namespace lw::test {
namespace {

using namespace std::chrono_literals;

// Writes straight to the stderr descriptor, bypassing stdio buffers, so each line is already on
// stderr when the child's exit status and output are checked.
void say(const char* text)
{
    // The byte count is ignored; the attribute keeps the unused-variable warning quiet.
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, text, std::strlen(text));
}

// The signal's name as the message gives it, as a pattern ("Ctrl+C" has a '+').
std::string namePattern(int signal)
{
    // Example: SIGINT gives "Ctrl+C", which becomes "Ctrl\+C" so the death test's regular
    // expression matches a literal plus.
    std::string name = EndSignals::nameOf(signal);
    if (const auto plus = name.find('+'); plus != std::string::npos)
        name.insert(plus, "\\");
    return name;
}

// Each test below runs once for each signal given in the instantiation.
class EndSignalsEach : public testing::TestWithParam<int> {
protected:
    // Runs before each test sends a signal, since the first test sends one to itself and must keep
    // running.
    void SetUp() override { EndSignals::block(); }
};

// The front end ends in time by destroying ends well within its 300 ms patience; the wait
// afterwards shows the watcher neither silences nor exits later.
TEST_P(EndSignalsEach, AsksTheFrontEndOnceAndLeavesItAloneWhenItEndsInTime)
{
    const int signal = GetParam();
    std::atomic<int> asked{0};
    std::atomic<int> askedWith{0};
    std::atomic<int> silenced{0};
    {
        EndSignals ends(300ms);
        ends.answerWith([&](int number) {
            askedWith.store(number);
            ++asked;
        });
        ends.silenceWith([&] { ++silenced; });
        // Before any signal, exitStatus hands back the status it is given.
        EXPECT_EQ(ends.exitStatus(0), 0);
        ASSERT_EQ(::kill(::getpid(), signal), 0);
        ASSERT_TRUE(ends.waitFor(5s));
        EXPECT_EQ(ends.signalNumber(), signal);
        // After the signal the status is 128 plus its number, e.g. 143 for SIGTERM (15).
        EXPECT_EQ(ends.exitStatus(0), 128 + signal);
        // The answer may come on another thread just after waitFor returns, so this polls for up
        // to about 500 ms.
        for (int i = 0; i < 500 && asked.load() == 0; ++i)
            std::this_thread::sleep_for(1ms);
        EXPECT_EQ(askedWith.load(), signal);
    }                                   // ended in time
    // 400 ms outlasts the 300 ms patience, so the process still running proves the ended instance
    // cancelled its deadline.
    std::this_thread::sleep_for(400ms); // beyond the patience: still here
    EXPECT_EQ(asked.load(), 1);
    EXPECT_EQ(silenced.load(), 0);
}

TEST_P(EndSignalsEach, EndsTheProgramWhenTheFrontEndDoesNotEndWithinThePatience)
{
    // The threadsafe style runs the child as a fresh run of the test binary, which suits a process
    // where EndSignals has threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const int signal = GetParam();
    // In the child the front end is asked and silenced, then once 200 ms pass the watcher ends the
    // process with 128 + signal and its message; sleep(10) stands for a front end that never ends.
    EXPECT_EXIT(
        {
            EndSignals ends(200ms);
            ends.answerWith([](int) { say("asked\n"); });
            ends.silenceWith([] { say("silenced\n"); });
            ::kill(::getpid(), signal);
            ::sleep(10); // the front end stuck: it never ends
        },
        testing::ExitedWithCode(128 + signal),
        "asked\nsilenced\n.*" + namePattern(signal) +
            " received, but the program did not respond within 200 ms; it ends now");
}

// A first SIGTERM starts the ending with a 60 s patience; the second signal, of any kind, ends at
// once with its own number in the status.
TEST_P(EndSignalsEach, EndsTheProgramAtOnceOnASecondSignalWhileEnding)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const int second = GetParam();
    EXPECT_EXIT(
        {
            EndSignals ends(60s);
            ends.answerWith([](int) { say("asked\n"); });
            ends.silenceWith([] { say("silenced\n"); });
            ::kill(::getpid(), SIGTERM);
            ends.waitFor(5s);
            ::kill(::getpid(), second);
            ::sleep(10); // still ending: long before the patience is over
            _exit(0);
        },
        testing::ExitedWithCode(128 + second),
        "asked\nsilenced\n.*" + namePattern(second) + " came while the program was ending; it ends now");
}

// With no answerWith, no front end can be asked, so the signal ends the program at once.
TEST_P(EndSignalsEach, EndsTheProgramAtOnceBeforeAnyFrontEndHasSaidHowToAnswer)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const int signal = GetParam();
    EXPECT_EXIT(
        {
            EndSignals ends(60s);
            ::kill(::getpid(), signal);
            ::sleep(10);
            _exit(0);
        },
        testing::ExitedWithCode(128 + signal), namePattern(signal) + " received before anything had begun");
}

// Three signals; the generator turns each value into a readable name for its test.
INSTANTIATE_TEST_SUITE_P(Signals, EndSignalsEach, testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const testing::TestParamInfo<int>& info) {
                             return info.param == SIGINT ? "SIGINT" : info.param == SIGTERM ? "SIGTERM" : "SIGHUP";
                         });

// The messages use these names, so namePattern relies on these spellings.
TEST(EndSignalsNames, CtrlCForSigintAndTheNameForTheOthers)
{
    EXPECT_EQ(EndSignals::nameOf(SIGINT), "Ctrl+C");
    EXPECT_EQ(EndSignals::nameOf(SIGTERM), "SIGTERM");
    EXPECT_EQ(EndSignals::nameOf(SIGHUP), "SIGHUP");
}

} // namespace
} // namespace lw::test
