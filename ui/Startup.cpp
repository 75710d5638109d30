/*
 * Takes the program from its arguments to its windows. The command line is judged twice: once
 * before Qt starts, leniently towards options Qt might own, and once afterwards, when anything
 * left over is an error. Then the windows are created, the memory handlers installed, and a named
 * file opened.
 */
#include "ui/Startup.h"

#include "graph/Storage.h"
#include "ui/MainAbout.h"
#include "ui/MainFaltaMem.h"
#include "ui/MainGraph.h"
#include "ui/MainKelpor.h"

namespace kelpor {
namespace {

constexpr int kUsageError = 2;

constexpr const char* kUsage =
    "usage: kelpor [FILE]\n"
    "\n"
    "Shows a graph and a maximum matching of it. FILE, a graph file (.grf) of\n"
    "up to 60000 vertices and edges, is opened at start as File > Open would.\n"
    "Show > Graph draws it; in that window Run > Matching computes the matching,\n"
    "whose edges then blink between blue and red.\n"
    "\n"
    "  --help      this text\n"
    "  --version   the program's version\n"
    "\n"
    "Qt's own options, such as -platform and -display, are taken as well.\n"
    "exit status: 0 done, 1 out of memory (\"Sair\"), no display, or a malformed\n"
    "edge list, 2 usage error\n";

int usageError(std::FILE* err, const std::string& problem) {
    std::fprintf(err, "kelpor: %s; try 'kelpor --help'\n", problem.c_str());
    return kUsageError;
}

}  // namespace

// Sorts arguments without judging them. For "-display :1 a.grf" it records one unknown option, two
// files and filesQtMayTake 1. A lone "-" counts as a file, as does everything after "--".
CommandLine parseCommandLine(int argc, const char* const* argv) {
    CommandLine line;
    bool options = true;
    bool afterUnknownOption = false;
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        const bool qtMayTake = afterUnknownOption;
        // Only the argument directly after an unknown option can be its value.
        afterUnknownOption = false;
        if (options && arg == "--") {
            options = false;
        } else if (options && arg == "--help") {
            line.help = true;
        } else if (options && arg == "--version") {
            line.version = true;
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            line.unknownOptions.push_back(arg);
            afterUnknownOption = true;
        } else {
            line.files.push_back(arg);
            if (qtMayTake) ++line.filesQtMayTake;
        }
    }
    return line;
}

std::optional<int> answerBeforeWindows(const CommandLine& line, std::FILE* out, std::FILE* err) {
    if (line.help) {
        std::fputs(kUsage, out);
        return 0;
    }
    if (line.version) {
        std::fputs("kelpor " KELPOR_VERSION "\n", out);
        return 0;
    }
    // Qt's options have one dash; two dashes are ours alone.
    for (const std::string& option : line.unknownOptions) {
        if (option.starts_with("--")) return usageError(err, "unknown option " + option);
    }
    // The subtraction cannot wrap, since each file Qt may take is also in files. With "-display :1
    // a.grf" it gives 2 - 1 = 1, which passes.
    if (line.files.size() - line.filesQtMayTake > 1) return usageError(err, "one file at a time");
    return std::nullopt;
}

// Needs a line parsed after Qt took its options. A one-dash option nobody knows passes the first
// check and is refused here.
std::optional<int> refuseLeftovers(const CommandLine& line, std::FILE* err) {
    if (!line.unknownOptions.empty()) return usageError(err, "unknown option " + line.unknownOptions.front());
    if (line.files.size() > 1) return usageError(err, "one file at a time");
    return std::nullopt;
}

void createWindows(Application& application) {
    application.createForm(Form1);
    application.createForm(Graph);
    application.createForm(FaltaMem);
    application.createForm(Form2);
    // Installed after the forms, because raiseOutOfMemoryWindow uses FaltaMem, which is null until
    // its window is created.
    setOutOfMemoryHandler(raiseOutOfMemoryWindow);
    setOutOfMemoryReporter(raiseOutOfMemoryWindow);
}

void openAtStart(const std::string& path) {
    // Goes through contain, as a chosen menu entry does.
    contain([&path] { Form1->openGraphFile(path); });
}

}  // namespace kelpor
