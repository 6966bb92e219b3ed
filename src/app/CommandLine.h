#pragma once

// The command line: read and checked without Qt, so that the front ends
// without a window and the parser's tests need no toolkit.

#include "options/Options.h"

#include <string>
#include <vector>

namespace lw {

// The program's name and the toolkit's own options, as the toolkit takes
// them: an argc it may change and an argv that lives as long as this.
// Main thread.
class ToolkitArguments {
public:
    ToolkitArguments(const char* program, const std::vector<std::string>& toolkitArguments);
    int& argc() { return argc_; }
    char** argv() { return pointers_.data(); }

private:
    std::vector<std::string> strings_;
    std::vector<char*> pointers_;
    int argc_;
};

struct ParsedCommandLine {
    CommandLineOptions options;
    // Empty when the command line is good; otherwise what is wrong and what
    // to do, in one line (the program then exits with status 2). With --help
    // or --version anywhere there is no error: the answer comes first.
    std::string error;
};

// Any thread. Reads argv[1..argc) without touching files or devices.
ParsedCommandLine parseCommandLine(int argc, const char* const* argv);

// Any thread. The texts the command line answers with.
std::string helpText();
std::string versionText();
// Every process: its name on the command line, its row in the window, what it does.
std::string processListText();
// Main thread. Writes an answer (help, version, a list) to standard output.
// Returns the exit status: 0, or 1 with a message on standard error when
// the text could not be written (a closed pipe, a full disk).
int writeAnswer(const std::string& text);

} // namespace lw
