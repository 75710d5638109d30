#include "cli/CheckCommand.h"

#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Checker.h"
#include "graph/Formats.h"
#include "graph/Reader.h"
#include "graph/Storage.h"

namespace kelpor {
namespace {

constexpr int kHolds = 0;
constexpr int kUnreadable = 1;
constexpr int kUsageError = 2;
constexpr int kRuleBroken = 3;

constexpr const char* kUsage =
    "usage: kelpor-check [--format FORMAT] GRAPH SOLUTION\n"
    "       kelpor-check --help | --version\n"
    "\n"
    "Proves a solution for GRAPH right without the matching engine. SOLUTION is\n"
    "what kelpor-match prints (- reads it from standard input):\n"
    "  s <k>        the size of the matching\n"
    "  m <u> <v>    one line per matched edge, 1-based\n"
    "  b <v>        optional: one line per vertex of a Tutte-Berge barrier set,\n"
    "               which proves the matching maximum\n"
    "  c ...        comments\n"
    "FORMAT is the graph file's: grf, dimacs or mtx; without --format a name\n"
    "ending in .mtx is mtx, in .dimacs or .col dimacs, anything else grf.\n"
    "Exit status 0 when the solution holds, 3 when a rule breaks, 1 when a file\n"
    "cannot be read or is malformed, 2 on a usage error.\n";

struct Arguments {
    std::string format;  // empty: as the graph file's name suggests
    std::string graphPath;
    std::string solutionPath;
};

enum class Request { Check, Help, Version, Wrong };

// On Request::Wrong, `wrong` says what is wrong with the arguments.
Request parseArguments(int argc, const char* const* argv, Arguments& arguments, std::string& wrong) {
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (word == "--help" || word == "-h") return Request::Help;
        if (word == "--version") return Request::Version;
        if (word == "--format") {
            if (i + 1 == argc) {
                wrong = "--format needs a format name";
                return Request::Wrong;
            }
            arguments.format = argv[++i];
        } else if (word.size() > 1 && word[0] == '-') {
            wrong = "unknown option " + std::string(word);
            return Request::Wrong;
        } else {
            paths.emplace_back(word);
        }
    }
    if (paths.size() != 2) {
        wrong = "expected GRAPH and SOLUTION, got " + std::to_string(paths.size()) +
                (paths.size() == 1 ? " argument" : " arguments");
        return Request::Wrong;
    }
    arguments.graphPath = paths[0];
    arguments.solutionPath = paths[1];
    return Request::Check;
}

int usageError(const std::string& wrong, std::FILE* err) {
    std::fprintf(err, "kelpor-check: %s\n", wrong.c_str());
    std::fputs(kUsage, err);
    return kUsageError;
}

// The one spot where the graph's format is chosen; none for a format this
// command does not read.
std::optional<ReadResult> readGraphAs(const std::string& format, const std::string& path) {
    const std::optional<InputFormat> chosen = format.empty() ? formatOfPath(path) : parseInputFormat(format);
    if (!chosen) return std::nullopt;
    return readGraphIn(*chosen, path, kBatchLimits);
}

// The reader's message for a malformed file may end in a line feed of its own.
std::string withoutLineEnd(std::string message) {
    while (!message.empty() && message.back() == '\n') message.pop_back();
    return message;
}

int unreadable(const std::string& name, const std::string& message, std::FILE* err) {
    std::fprintf(err, "kelpor-check: %s: %s\n", name.c_str(), withoutLineEnd(message).c_str());
    return kUnreadable;
}

// The check needs only the edges, so the graph's records go at once.
EdgeList edgesThenRelease(GraphData* graph) {
    struct Release {
        GraphData* graph;
        ~Release() { freeGraph(graph); }
    } release{graph};
    return edgeListOf(graph);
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

int check(const Arguments& arguments, std::FILE* out, std::FILE* err) {
    std::optional<ReadResult> read = readGraphAs(arguments.format, arguments.graphPath);
    if (!read) return usageError("unknown format \"" + arguments.format + "\"", err);
    if (!read->ok()) return unreadable(arguments.graphPath, read->message, err);
    const EdgeList graph = edgesThenRelease(read->graph);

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
        case Request::Wrong: return usageError(wrong, err);
        case Request::Check:
            try {
                const int status = check(arguments, out, err);
                if (status != kHolds) return status;
            } catch (const std::bad_alloc&) {
                std::fputs("kelpor-check: out of memory\n", err);
                return kUnreadable;
            }
            break;
    }
    if (std::fflush(out) != 0) {
        std::fputs("kelpor-check: cannot write the result\n", err);
        return kUnreadable;
    }
    return kHolds;
}

}  // namespace kelpor
