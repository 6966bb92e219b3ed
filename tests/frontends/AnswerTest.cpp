// The answers on standard output (--help, --version, --list-processes): a
// write that fails is said on standard error and ends with status 1.
#include "frontends/ProgramRun.h"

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

// --help answers before the soundfont, the display or the device is looked at.
TEST(Help, AnswersBeforeABadSoundfontIsLookedAt)
{
    ScratchFolder folder;
    const auto out = folder.path().string() + ".stdout";
    const ProgramResult run = runProgramWritingTo(out, {"--soundfont", "/nonexistent/font.sf2", "--help"}, folder.path());
    const std::string help = readFile(out);
    std::filesystem::remove(out);
    EXPECT_EQ(run.status, 0) << run.stderrText;
    EXPECT_TRUE(run.stderrText.empty()) << run.stderrText;
    EXPECT_EQ(help.rfind("Usage: loopwright10", 0), 0u) << help;
}

} // namespace
} // namespace lw::test
