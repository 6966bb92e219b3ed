// The answers on standard output (--help, --version, --list-processes): a
// write that fails is said on standard error and ends with status 1; what
// --list-processes says; --help before any other check; a bad option's
// one line.
#include "app/CommandLine.h"
#include "frontends/ProgramRun.h"
#include "processes/ProcessTable.h"

#include <gtest/gtest.h>

namespace lw::test {
namespace {

class AnswerOnAFullDisk : public testing::TestWithParam<const char*> {};

TEST_P(AnswerOnAFullDisk, IsReportedWithStatus1)
{
    ScratchFolder folder;
    const ProgramResult full = runProgramWritingTo("/dev/full", {GetParam()}, folder.path());
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.stderrText.find("could not write to standard output"), std::string::npos) << full.stderrText;

    const ProgramResult fine = runProgramWritingTo("/dev/null", {GetParam()}, folder.path());
    EXPECT_EQ(fine.status, 0) << fine.stderrText;
    EXPECT_TRUE(fine.stderrText.empty()) << fine.stderrText;
}

INSTANTIATE_TEST_SUITE_P(Answers, AnswerOnAFullDisk, testing::Values("--help", "--version", "--list-processes"));

TEST(BadOption, OpensNoWindowAndEndsWithOneLineAndStatus2)
{
    ScratchFolder folder;
    // No display is needed: the program ends before any window.
    const ProgramResult run = runProgram({"--frobnicate"}, folder.path(), {"DISPLAY=", "QT_QPA_PLATFORM="});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.stderrText, "loopwright10: unknown option '--frobnicate' (see --help)\n");
}

// --list-processes: the table's names, each with its row in the window.
TEST(ListProcesses, GivesEachProcessWithItsNameInTheWindow)
{
    ScratchFolder folder;
    const auto out = folder.path().string() + ".stdout";
    const ProgramResult run = runProgramWritingTo(out, {"--list-processes"}, folder.path());
    const std::string list = readFile(out);
    std::filesystem::remove(out);
    EXPECT_EQ(run.status, 0) << run.stderrText;
    EXPECT_EQ(list, processListText());
    for (const ProcessEntry& e : processTable()) {
        const std::string line = "  " + std::string(e.commandName);
        const std::size_t at = list.find(line + " ");
        ASSERT_NE(at, std::string::npos) << list;
        const std::string nameLine = list.substr(at, list.find('\n', at) - at);
        EXPECT_NE(nameLine.find("window: " + std::string(e.menuText)), std::string::npos) << nameLine;
    }
    EXPECT_NE(list.find("  text         window: slow down speed 1 (slow), with \"text\" chosen\n"), std::string::npos)
        << list;
}

// --help answers before the soundfont, the display or the device is looked at.
TEST(Help, AnswersBeforeABadSoundfontIsLookedAt)
{
    ScratchFolder folder;
    const auto out = folder.path().string() + ".stdout";
    const ProgramResult run =
        runProgramWritingTo(out, {"--soundfont", "/nonexistent/font.sf2", "--help"}, folder.path());
    const std::string help = readFile(out);
    std::filesystem::remove(out);
    EXPECT_EQ(run.status, 0) << run.stderrText;
    EXPECT_TRUE(run.stderrText.empty()) << run.stderrText;
    EXPECT_EQ(help.rfind("Usage: loopwright10", 0), 0u) << help;
}

} // namespace
} // namespace lw::test
