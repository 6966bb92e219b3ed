#pragma once

#include <string>

namespace lw {

// What the command line asks for before any window opens.
struct CommandLineAnswer {
    bool handled = false; // --help or --version: answered, nothing else to do
    int exitCode = 0;
    std::string text;     // what to print (to stdout when exitCode is 0, else stderr)
};

// Answers --help/-h and --version/-v; anything else opens the program
// (Qt's own options, such as -platform, are left to Qt).
CommandLineAnswer answerCommandLine(int argc, char** argv);

} // namespace lw
