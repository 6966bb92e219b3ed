#pragma once

#include <string>

namespace lw {

// What the command line asks for before any window opens.
struct CommandLineAnswer {
    bool handled = false; // --help or --version: answered, nothing else to do
    std::string text;     // what to print on standard output
};

// Answers --help/-h and --version/-v; anything else opens the program
// (Qt's own options, such as -platform, are left to Qt).
CommandLineAnswer answerCommandLine(int argc, char** argv);

} // namespace lw
