#include "cli/CheckCommand.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/checker/Checker.h"
#include "cli/CommandLine.h"
#include "graph/Formats.h"
#include "graph/Reader.h"
#include "graph/Storage.h"

namespace kelpor {
namespace {

constexpr int kHolds = 0;
constexpr int kUnreadable = 1;
constexpr int kRuleBroken = 3;

constexpr const char* kProgram = "kelpor-check";

constexpr const char* kUsage =
    "usage: kelpor-check [options] GRAPH SOLUTION\n"
    "       kelpor-check --help | --version\n"
    "\n"
    "Proves a solution for GRAPH right without the matching engine. SOLUTION is\n"
    "what kelpor-match prints; either one may be - for standard input:\n"
    "  s <k>        the size of the matching\n"
    "  m <u> <v>    one line per matched edge, 1-based\n"
    "  b <v>        optional: one line per vertex of a Tutte-Berge barrier set,\n"
    "               which proves the matching maximum\n"
    "  v <v> <X>    optional: one line per vertex, X its Gallai-Edmonds class\n"
    "               D, A or C, confirmed once the matching is proved maximum\n"
    "  c ...        comments\n"
    "\n"
    "options:\n"
    "  --format F         the graph's format: grf, dimacs, mtx or edges, in any case\n"
    "                     (default: from the file name, .mtx or .dimacs/.col, else\n"
    "                     grf; a .gz ending is passed over). gzip input is inflated\n"
    "  --one-based        edges: vertices are numbered from 1 (default: from 0)\n"
    "  --strict           grf: a number that cannot be read is an error\n"
    "  --threads N        threads that read GRAPH, 1 to 1024 (default: the cores\n"
    "                     this process may use); the checks run on one thread\n"
    "  --require-maximum  a valid matching that no barrier proves maximum breaks a rule\n"
    "  --                 every argument after it is a file\n"
    "\n"
    "Exit status 0 when the solution holds, 3 when a rule breaks, 1 when a file\n"
    "cannot be read or is malformed, memory runs out or the summary cannot be\n"
    "written, 2 on a usage error.\n";

struct Arguments {
    GraphSource graph;
    std::string solutionPath;
    bool requireMaximum = false;
};

enum class Request { Check, Help, Version, Wrong };

// On Request::Wrong, `wrong` says what is wrong with the arguments.
Request parseArguments(int argc, const char* const* argv, Arguments& arguments, std::string& wrong) {
    std::vector<std::string> paths;
    ArgumentReader args(argc, argv);
    while (args.next()) {
        if (!args.isOption()) {
            paths.emplace_back(args.word());
            continue;
        }
        if (args.is("--help") || args.is("-h")) return Request::Help;
        if (args.is("--version")) return Request::Version;
        if (args.is("--require-maximum")) {
            arguments.requireMaximum = true;
            continue;
        }
        const GraphOption option = takeGraphOption(args, arguments.graph, wrong);
        if (option == GraphOption::Wrong) return Request::Wrong;
        if (option == GraphOption::NotOne) {
            wrong = "unknown option " + std::string(args.word());
            return Request::Wrong;
        }
    }
    if (paths.size() != 2) {
        wrong = "expected GRAPH and SOLUTION, got " + std::to_string(paths.size()) +
                (paths.size() == 1 ? " argument" : " arguments");
        return Request::Wrong;
    }
    if (paths[0] == "-" && paths[1] == "-") {
        wrong = "GRAPH and SOLUTION cannot both be standard input";
        return Request::Wrong;
    }
    arguments.graph.path = paths[0];
    arguments.solutionPath = paths[1];
    return Request::Check;
}

// The whole file, or standard input for "-". Empty on success; else why not.
std::string readText(const std::string& path, std::string& text) {
    const bool standardInput = path == "-";
    ReadResult refusal;
    std::FILE* stream = standardInput ? stdin : openInputFile(path, refusal);
    if (stream == nullptr) return refusal.message;
    char buffer[1 << 16];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, stream)) != 0) text.append(buffer, got);
    const bool failed = std::ferror(stream) != 0;
    if (!standardInput) std::fclose(stream);
    return failed ? "cannot read the file" : "";
}

std::string solutionName(const std::string& path) { return path == "-" ? "standard input" : path; }

int unreadable(const std::string& name, const std::string& message, std::FILE* err) {
    std::fprintf(err, "%s: %s: %s\n", kProgram, name.c_str(), message.c_str());
    return kUnreadable;
}

int check(const Arguments& arguments, std::FILE* out, std::FILE* err) {
    EdgeList graph;
    {
        const ReadResult read = readGraphSource(kProgram, arguments.graph, stdin, ReadInto::EdgeList, err);
        if (!read.ok()) return kUnreadable;
        graph = edgeListOf(read.edges);
    }

    reportOutOfMemoryAs(kProgram, solutionName(arguments.solutionPath));
    std::string text;
    if (std::string failure = readText(arguments.solutionPath, text); !failure.empty()) {
        return unreadable(solutionName(arguments.solutionPath), failure, err);
    }
    Solution solution;
    const SolutionParse parse = parseSolution(text, solution);
    if (!parse.ok) return unreadable(solutionName(arguments.solutionPath), parse.message, err);

    const CheckResult result = checkSolution(graph, solution);
    if (!result.ok) {
        std::fprintf(err, "kelpor-check: %s\n", result.message.c_str());
        return kRuleBroken;
    }
    if (arguments.requireMaximum && !result.proved) {
        std::fprintf(err, "kelpor-check: --require-maximum: no barrier proves the matching maximum (%s)\n",
                     result.message.c_str());
        return kRuleBroken;
    }
    std::fprintf(out, "%s\n", result.message.c_str());
    return kHolds;
}

}  // namespace

int runCheckCommand(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
    Arguments arguments;
    std::string wrong;
    switch (parseArguments(argc, argv, arguments, wrong)) {
        case Request::Help: std::fputs(kUsage, out); break;
        case Request::Version: std::fputs("kelpor-check " KELPOR_VERSION "\n", out); break;
        case Request::Wrong: return usageError(kProgram, wrong, err);
        case Request::Check:
            try {
                const int status = check(arguments, out, err);
                if (status != kHolds) return status;
            } catch (const std::bad_alloc&) {
                exitOutOfMemory();
            }
            break;
    }
    if (std::fflush(out) != 0 || std::ferror(out)) {
        std::fprintf(err, "kelpor-check: cannot write the result: %s\n", std::strerror(errno));
        return kUnreadable;
    }
    return kHolds;
}

}  // namespace kelpor
