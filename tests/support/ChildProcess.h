// Running a command-line program as a user does: a shell command line, its
// standard input from a string, its output and status caught.
#pragma once

#include <string>

namespace kelpor::testing {

struct Outcome {
    int status;  // the exit status, or -1 when the program did not exit
    std::string out;
    std::string err;
};

// A path in the test's scratch folder, unique to this process.
std::string scratchPath(const std::string& name);
// Writes `text` to scratchPath(name) and returns that path.
std::string writeScratchFile(const std::string& name, const std::string& text);

// `command` is run by the shell; `input` goes to its standard input.
Outcome runCommand(const std::string& command, const std::string& input = "");

}  // namespace kelpor::testing
