// Start-up of the desktop program: its command line and its windows.
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "ui/Forms.h"

namespace kelpor {

// kelpor [--help | --version] [--] [FILE]; Qt takes its own options.
struct CommandLine {
    bool help = false;
    bool version = false;
    std::vector<std::string> files;
    std::vector<std::string> unknownOptions;
    // Files right after a one-dash option, which Qt may take as its value
    // (-display :1).
    std::size_t filesQtMayTake = 0;
};

CommandLine parseCommandLine(int argc, const char* const* argv);

// Before Qt starts, so without a display: answers --help and --version,
// refuses an option that is nobody's and a second file that no option of
// Qt's can take. Returns the exit status when the program ends here.
std::optional<int> answerBeforeWindows(const CommandLine& line, std::FILE* out, std::FILE* err);

// Once Qt has taken its own options: what is left must be at most one file.
// Returns the exit status of a usage error.
std::optional<int> refuseLeftovers(const CommandLine& line, std::FILE* err);

// The four windows, in this order: the main window, the graph view, the
// out-of-memory window and the About window. Only the main window will be
// shown. From here on memory exhaustion raises the out-of-memory window.
void createWindows(Application& application);

// File > Open of `path`, as if it had been chosen in the dialog. The program
// runs it once the main window is shown, as the command would be run, so
// that the out-of-memory window it may raise is in front.
void openAtStart(const std::string& path);

}  // namespace kelpor
