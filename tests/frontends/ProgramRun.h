#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace lw::test {

// The program itself, run as a user runs it.
struct ProgramResult {
    int status = -1; // exit status; -1 when it did not exit normally
    std::string stderrText;
};

// Runs the program with `args` in `folder` and waits for it. Its environment
// is the caller's without the variables the program reads (see
// ProgramEnvironment.h), with `env` on top: "NAME=value" sets (replacing
// the caller's), "NAME" unsets.
ProgramResult runProgram(const std::vector<std::string>& args, const std::filesystem::path& folder,
                         const std::vector<std::string>& env = {});
// The same, with standard output going to `stdoutFile` (such as /dev/full;
// made when it does not exist).
ProgramResult runProgramWritingTo(const std::filesystem::path& stdoutFile, const std::vector<std::string>& args,
                                  const std::filesystem::path& folder);

// Runs the program with standard input, output and error on a pseudo-
// terminal of its own (no newline translation), as from a terminal; what
// it wrote there, and its exit status. With `signalAfter`, sends SIGTERM
// once that much time has passed.
struct TerminalResult {
    int status = -1;
    std::string output;
};
TerminalResult runProgramOnTerminal(const std::vector<std::string>& args, const std::filesystem::path& folder,
                                    const std::vector<std::string>& env, double signalAfterSeconds = 0);

// Starts the program and returns its process id (stderr to `stderrFile`);
// its environment as for runProgram.
int startProgram(const std::vector<std::string>& args, const std::filesystem::path& folder,
                 const std::vector<std::string>& env, const std::filesystem::path& stderrFile,
                 const std::filesystem::path& stdoutFile = "/dev/null");
// Waits for a started program; its exit status, or -1.
int waitForProgram(int pid);

// A fresh empty folder for one test, removed afterwards.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    const std::filesystem::path& path() const { return path_; }
    std::vector<std::string> entries() const;

private:
    std::filesystem::path path_;
};

std::string readFile(const std::filesystem::path& file);

} // namespace lw::test
