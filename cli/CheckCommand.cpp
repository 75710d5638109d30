/*
 * Parses the kelpor-check command line, reads the graph and then the solution, and hands both to
 * checkSolution, whose verdict becomes the exit status. Control runs from runCheckCommand through
 * parseArguments to check, which leaves at the first stage that fails: an unreadable input gives
 * 1, a broken rule 3. Complaints go to the error stream, and the output stream gets the verdict
 * when the solution holds. That output is flushed last, so that a failed write still changes the
 * status.
 */
#include "cli/CheckCommand.h"

#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/checker/Checker.h"
#include "cli/CommandLine.h"
#include "graph/Formats.h"
#include "graph/Input.h"
#include "graph/Reader.h"
#include "graph/Storage.h"

namespace kelpor {
namespace {

// The statuses the usage text promises. Status 2, a usage error, has no constant here because
// usageError returns it itself.
constexpr int kHolds = 0;
constexpr int kUnreadable = 1;
constexpr int kRuleBroken = 3;

constexpr const char* kProgram = "kelpor-check";

constexpr const char* kUsage =
    "usage: kelpor-check [options] GRAPH SOLUTION\n"
    "       kelpor-check --help | --version | -h | -V\n"
    "\n"
    "Proves a solution for GRAPH right without the matching engine. SOLUTION is\n"
    "what kelpor-match prints, gzip inflated; either one may be - for standard\n"
    "input, and given GRAPH alone SOLUTION is standard input unless a terminal:\n"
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
    "                     (default: as kelpor-match chooses it, from the file name\n"
    "                     or the first lines). gzip input is inflated\n"
    "  --one-based        edges: vertices are numbered from 1 (default: from 0)\n"
    "  --strict           grf: a number that cannot be read is an error; mtx: a\n"
    "                     line the format does not allow\n"
    "  --threads N        threads that read GRAPH, 1 to 1024 (default: the cores\n"
    "                     this process may use); the checks run on one thread\n"
    "  --require-maximum  a valid matching that no barrier proves maximum breaks a rule\n"
    "  --                 every argument after it is a file\n"
    "A unique beginning of a long option stands for it (--req).\n"
    "\n"
    "Exit status 0 when the solution holds, 3 when a rule breaks, 1 when a file\n"
    "cannot be read or is malformed, memory runs out or the output cannot be\n"
    "written, 2 on a usage error.\n";

struct Arguments {
    GraphSource graph;
    std::string solutionPath;
    bool requireMaximum = false;
};

// Help and Version end the parse where they are met, so a mistake after them goes unnoticed while
// one before them wins.
enum class Request { Check, Help, Version, Wrong };

// Prefixes are matched against this list alone, and ambiguity is judged by it too: an option left
// out of it could be given only in full.
std::vector<std::string_view> longOptions() {
    std::vector<std::string_view> names(std::begin(kGraphOptions), std::end(kGraphOptions));
    names.insert(names.end(), {"--require-maximum", "--help", "--version"});
    return names;
}

// On Request::Wrong, `wrong` says what is wrong with the arguments. Given
// GRAPH alone, the solution comes on standard input unless that is a terminal.
Request parseArguments(int argc, const char* const* argv, Arguments& arguments, std::string& wrong) {
    std::vector<std::string> paths;
    ArgumentReader args(argc, argv, longOptions());
    while (args.next()) {
        if (!args.isOption()) {
            paths.emplace_back(args.word());
            continue;
        }
        // Asked before the is() tests, because an ambiguous prefix equals no full name and would
        // otherwise end below as an unknown option.
        wrong = args.ambiguity();
        if (!wrong.empty()) return Request::Wrong;
        if (args.is("--help") || args.is("-h")) return Request::Help;
        if (args.is("--version") || args.is("-V")) return Request::Version;
        if (args.is("--require-maximum")) {
            wrong = args.valueRefused();
            if (!wrong.empty()) return Request::Wrong;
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
    // A lone "-" gets no second path, since both would be standard input. It ends in the count
    // error below with "got 1 argument", as does a single file named at a terminal.
    if (paths.size() == 1 && paths[0] != "-" && standardInputIsData(stdin)) paths.emplace_back("-");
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

// The whole file, or standard input for "-", inflated where it is gzip as
// a graph is. Empty on success; else why not.
std::string readText(const std::string& path, std::string& text) {
    const bool standardInput = path == "-";
    ReadResult refusal;
    // Left empty for standard input, so that this function owns only a file it opened itself.
    // `refusal` is there to carry the message when the open fails.
    const OpenFile file(standardInput ? nullptr : openInputFile(path, refusal));
    std::FILE* stream = standardInput ? stdin : file.get();
    if (stream == nullptr) return refusal.message;
    InputBytes bytes(stream, true);
    char buffer[1 << 16];
    // A read of 0 bytes ends the loop at the end of the input and on an error alike, so failure()
    // is asked afterwards which it was.
    std::size_t got;
    while ((got = bytes.read(buffer, sizeof buffer)) != 0) text.append(buffer, got);
    return bytes.failure();
}

std::string solutionName(const std::string& path) { return path == "-" ? "standard input" : path; }

int unreadable(const std::string& name, const std::string& message, std::FILE* err) {
    std::fprintf(err, "%s: %s\n", kProgram, located(name, message).c_str());
    return kUnreadable;
}

int ruleBroken(const std::string& name, std::uint64_t line, const std::string& rule, std::FILE* err) {
    const std::string at = line == 0 ? name + ": " : name + ":" + std::to_string(line) + ": ";
    std::fprintf(err, "%s: %s%s\n", kProgram, at.c_str(), rule.c_str());
    return kRuleBroken;
}

int check(const Arguments& arguments, std::FILE* out, std::FILE* err) {
    EdgeList graph;
    {
        // The block ends the life of the read result before the solution is loaded, so the two do
        // not add up in memory. readGraphSource has already reported a failure, which leaves only
        // the status to return.
        const ReadResult read = readGraphSource(kProgram, arguments.graph, stdin, ReadInto::EdgeList, err);
        if (!read.ok()) return kUnreadable;
        graph = edgeListOf(read.edges);
    }

    // From here on the out-of-memory report names the solution, also while checkSolution runs.
    reportOutOfMemoryAs(kProgram, solutionName(arguments.solutionPath));
    std::string text;
    if (std::string failure = readText(arguments.solutionPath, text); !failure.empty()) {
        return unreadable(solutionName(arguments.solutionPath), failure, err);
    }
    Solution solution;
    const SolutionParse parse = parseSolution(text, solution);
    if (!parse.ok) return unreadable(solutionName(arguments.solutionPath), parse.message, err);

    const std::string name = solutionName(arguments.solutionPath);
    const CheckResult result = checkSolution(graph, solution);
    if (!result.ok) return ruleBroken(name, result.line, result.message, err);
    // An unproved matching passes by default. The option is looked at after the rules have held,
    // which is why the message can still call the matching valid.
    if (arguments.requireMaximum && !result.proved) {
        const std::size_t size = solution.matched.size();
        return ruleBroken(name, 0,
                          "--require-maximum: no barrier proves the matching maximum; it is a valid matching of " +
                              std::to_string(size) + (size == 1 ? " edge" : " edges"),
                          err);
    }
    std::fprintf(out, "%s\n", result.message.c_str());
    return kHolds;
}

}  // namespace

int runCheckCommand(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
    Arguments arguments;
    std::string wrong;
    const char* what = "the result";
    switch (parseArguments(argc, argv, arguments, wrong)) {
        case Request::Help:
            std::fputs(kUsage, out);
            what = "the help";
            break;
        case Request::Version:
            std::fputs("kelpor-check " KELPOR_VERSION "\n", out);
            what = "the version";
            break;
        case Request::Wrong: return usageError(kProgram, wrong, err);
        case Request::Check:
            try {
                const int status = check(arguments, out, err);
                // Only a solution that holds goes on to the flush below; for the other statuses
                // nothing was written to `out`.
                if (status != kHolds) return status;
            } catch (const std::bad_alloc&) {
                exitOutOfMemory();
            }
            break;
    }
    return flushed(kProgram, out, err, what) ? kHolds : kUnreadable;
}

}  // namespace kelpor
