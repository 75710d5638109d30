#include "cli/MatchCommand.h"

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Checker.h"
#include "engine/Engine.h"
#include "engine/FastMatching.h"
#include "graph/Formats.h"
#include "graph/Reader.h"
#include "graph/Storage.h"

namespace kelpor {
namespace {

enum ExitStatus { kDone = 0, kBadInput = 1, kUsageError = 2, kCheckFailed = 3 };

enum class Method { Auto, Mv };

constexpr const char* kUsage =
    "usage: kelpor-match [options] FILE|-\n"
    "\n"
    "Reads a graph (FILE, or standard input for -), computes a maximum-cardinality\n"
    "matching and prints\n"
    "  s <k>        the size of the matching\n"
    "  m <u> <v>    one line per matched edge, 1-based, u <= v, sorted\n"
    "  b <v>        with --certificate: one line per vertex of a barrier set\n"
    "\n"
    "options:\n"
    "  --size-only     print only the s line (and b lines if asked for)\n"
    "  --certificate   add the barrier that proves the matching maximum\n"
    "  --check         prove the result with the independent checker first\n"
    "  --method M      auto (the default): the fastest exact method, any maximum\n"
    "                  matching; mv: Micali-Vazirani phases from the empty matching,\n"
    "                  the desktop program's matching\n"
    "  --format F      the input's format: grf, dimacs or mtx (default: from the\n"
    "                  file name, .mtx or .dimacs/.col, else grf)\n"
    "  --stats         write read_s, match_s, phases, blooms, augmentations to stderr\n"
    "                  (auto adds start_matched, searches, search_steps,\n"
    "                  passes, pass_steps)\n"
    "  --help          this text\n"
    "  --version       the program's version\n"
    "\n"
    "exit status: 0 done, 1 the input could not be read or is malformed,\n"
    "2 usage error, 3 the check failed\n";

struct MatchOptions {
    bool sizeOnly = false;
    bool certificate = false;
    bool check = false;
    bool stats = false;
    Method method = Method::Auto;
    std::optional<InputFormat> format;  // none: as the file name suggests
    std::string input;
};

void printOutOfMemoryAndExit() {
    std::fputs("out of memory\n", stderr);
    std::exit(kBadInput);
}

int usageError(std::FILE* err, std::string_view problem) {
    std::fprintf(err, "kelpor-match: %.*s\n%s", static_cast<int>(problem.size()), problem.data(), kUsage);
    return kUsageError;
}

// Fills `options` from the arguments; returns an exit status when the
// command ends here (help, version, usage error).
std::optional<int> parseOptions(int argc, const char* const* argv, MatchOptions& options, std::FILE* out,
                                std::FILE* err) {
    bool haveInput = false;
    for (int k = 1; k < argc; ++k) {
        const std::string_view arg = argv[k];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, out);
            return kDone;
        }
        if (arg == "--version") {
            std::fputs("kelpor-match " KELPOR_VERSION "\n", out);
            return kDone;
        }
        if (arg == "--size-only") {
            options.sizeOnly = true;
        } else if (arg == "--certificate") {
            options.certificate = true;
        } else if (arg == "--stats") {
            options.stats = true;
        } else if (arg == "--check") {
            options.check = true;
        } else if (arg == "--format" || arg.starts_with("--format=")) {
            const std::string_view name = arg == "--format" ? (k + 1 < argc ? argv[++k] : "") : arg.substr(9);
            options.format = parseInputFormat(name);
            if (!options.format) return usageError(err, "unknown format \"" + std::string(name) + "\"");
        } else if (arg == "--method" || arg.starts_with("--method=")) {
            const std::string_view name = arg == "--method" ? (k + 1 < argc ? argv[++k] : "") : arg.substr(9);
            if (name == "auto") {
                options.method = Method::Auto;
            } else if (name == "mv") {
                options.method = Method::Mv;
            } else {
                return usageError(err, "unknown method \"" + std::string(name) + "\"");
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            return usageError(err, "unknown option " + std::string(arg));
        } else if (haveInput) {
            return usageError(err, "more than one input given");
        } else {
            options.input = arg;
            haveInput = true;
        }
    }
    if (!haveInput) return usageError(err, "no input given");
    return std::nullopt;
}

void reportReadFailure(const ReadResult& result, std::string_view name, std::FILE* err) {
    if (result.malformed()) {
        // The format's own text, kept as it stands; a line end for the terminal.
        std::fputs(result.message.c_str(), err);
        if (result.message.empty() || result.message.back() != '\n') std::fputc('\n', err);
        return;
    }
    std::fprintf(err, "kelpor-match: %.*s: %s\n", static_cast<int>(name.size()), name.data(),
                 result.message.c_str());
}

// Millions of lines: formatted by hand into one buffer, written in large blocks.
class LineWriter {
public:
    explicit LineWriter(std::FILE* out) : out_(out) { buffer_.reserve(kBlock + 64); }
    ~LineWriter() { flush(); }

    void line(char tag, std::uint64_t a) {
        start(tag);
        number(a);
        end();
    }
    void line(char tag, std::uint64_t a, std::uint64_t b) {
        start(tag);
        number(a);
        buffer_.push_back(' ');
        number(b);
        end();
    }
    void flush() {
        if (!buffer_.empty()) std::fwrite(buffer_.data(), 1, buffer_.size(), out_);
        buffer_.clear();
    }

private:
    static constexpr std::size_t kBlock = std::size_t{1} << 16;

    void start(char tag) {
        buffer_.push_back(tag);
        buffer_.push_back(' ');
    }
    void number(std::uint64_t value) {
        char digits[20];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (count > 0) buffer_.push_back(digits[--count]);
    }
    void end() {
        buffer_.push_back('\n');
        if (buffer_.size() >= kBlock) flush();
    }

    std::FILE* out_;
    std::vector<char> buffer_;
};

void printResult(const Solution& result, const MatchOptions& options, std::FILE* out) {
    LineWriter writer(out);
    writer.line('s', result.matched.size());
    if (!options.sizeOnly) {
        for (auto [u, v] : result.matched) writer.line('m', u, v);
    }
    if (options.certificate) {
        for (std::uint32_t v : result.barrier) writer.line('b', v);
    }
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Timings {
    double readSeconds = 0;
    double matchSeconds = 0;
};

void printStats(const Timings& timings, const RunStats& run, std::FILE* err) {
    std::fprintf(err, "read_s %.6f\nmatch_s %.6f\nphases %llu\nblooms %llu\naugmentations %llu\n",
                 timings.readSeconds, timings.matchSeconds, static_cast<unsigned long long>(run.phases),
                 static_cast<unsigned long long>(run.blooms), static_cast<unsigned long long>(run.augmentations));
}

void printFastStats(const Timings& timings, const FastStats& run, std::FILE* err) {
    printStats(timings, RunStats{run.phases, run.blossoms + run.phaseBlooms, run.augmentations}, err);
    std::fprintf(err, "start_matched %llu\nsearches %llu\nsearch_steps %llu\npasses %llu\npass_steps %llu\n",
                 static_cast<unsigned long long>(run.startMatched), static_cast<unsigned long long>(run.searches),
                 static_cast<unsigned long long>(run.searchSteps), static_cast<unsigned long long>(run.passes),
                 static_cast<unsigned long long>(run.passSteps));
}

ReadResult readInput(const MatchOptions& options, std::FILE* in, ReadInto into) {
    if (options.input == "-") {
        return readGraphInFromStream(options.format.value_or(InputFormat::Grf), in, kBatchLimits, into);
    }
    return readGraphIn(options.format.value_or(formatOfPath(options.input)), options.input, kBatchLimits, into);
}

std::string_view inputName(const MatchOptions& options) {
    if (options.input == "-") return "standard input";
    return options.input;
}

// Proves the result when asked, then prints it.
int finish(const MatchOptions& options, const EdgeList& graph, const Solution& solution, std::FILE* out,
           std::FILE* err) {
    if (options.check) {
        const CheckResult check = checkSolution(graph, solution);
        if (!check.ok) {
            std::fprintf(err, "kelpor-match: check failed: %s\n", check.message.c_str());
            return kCheckFailed;
        }
    }
    printResult(solution, options, out);
    return kDone;
}

int runMv(const MatchOptions& options, std::FILE* in, std::FILE* out, std::FILE* err) {
    Timings timings;
    const auto readStart = std::chrono::steady_clock::now();
    ReadResult result = readInput(options, in, ReadInto::Records);
    timings.readSeconds = secondsSince(readStart);
    if (!result.ok()) {
        reportReadFailure(result, inputName(options), err);
        return kBadInput;
    }
    struct Owned {
        GraphData* graph;
        ~Owned() { freeGraph(graph); }
    } owned{result.graph};

    const auto matchStart = std::chrono::steady_clock::now();
    computeMaximumMatching(owned.graph);
    timings.matchSeconds = secondsSince(matchStart);

    const Solution solution = resultOf(owned.graph);
    const int status = finish(options, options.check ? edgeListOf(owned.graph) : EdgeList{}, solution, out, err);
    if (status == kDone && options.stats) printStats(timings, lastRunStats(), err);
    return status;
}

EdgeList zeroBasedEdges(const EdgeEnds& edges) {
    EdgeList list;
    list.vertexCount = edges.vertexCount;
    list.edges.reserve(edges.edgeCount());
    for (std::uint64_t k = 0; k < edges.edgeCount(); ++k) {
        list.edges.emplace_back(edges.ends[2 * k] - 1, edges.ends[2 * k + 1] - 1);
    }
    return list;
}

Solution resultOf(const FastMatching& matching) {
    Solution solution;
    solution.matched = matching.matchedEdges();
    for (auto& [u, v] : solution.matched) {
        ++u;
        ++v;
    }
    solution.size = solution.matched.size();
    solution.barrier = matching.barrier();
    for (std::uint32_t& v : solution.barrier) ++v;
    solution.hasBarrier = true;
    return solution;
}

int runAuto(const MatchOptions& options, std::FILE* in, std::FILE* out, std::FILE* err) {
    Timings timings;
    const auto readStart = std::chrono::steady_clock::now();
    ReadResult result = readInput(options, in, ReadInto::EdgeList);
    if (!result.ok()) {
        reportReadFailure(result, inputName(options), err);
        return kBadInput;
    }
    // Building the adjacency is part of reading, as it is for the records.
    FastMatching matching(result.edges.vertexCount, result.edges.ends.data(), result.edges.edgeCount());
    const EdgeList graph = options.check ? zeroBasedEdges(result.edges) : EdgeList{};
    result.edges = EdgeEnds{};
    timings.readSeconds = secondsSince(readStart);

    const auto matchStart = std::chrono::steady_clock::now();
    matching.run();
    timings.matchSeconds = secondsSince(matchStart);

    const int status = finish(options, graph, resultOf(matching), out, err);
    if (status == kDone && options.stats) printFastStats(timings, matching.stats(), err);
    return status;
}

}  // namespace

Solution resultOf(const GraphData* graph) {
    Solution solution;
    for (auto [u, v] : matchedEdges(graph)) solution.matched.emplace_back(u + 1, v + 1);
    solution.size = solution.matched.size();
    for (std::uint32_t v : barrierVertices(graph)) solution.barrier.push_back(v + 1);
    solution.hasBarrier = true;
    return solution;
}

int runMatchCommand(int argc, const char* const* argv, std::FILE* in, std::FILE* out, std::FILE* err) {
    MatchOptions options;
    if (auto status = parseOptions(argc, argv, options, out, err)) return *status;
    setOutOfMemoryHandler(printOutOfMemoryAndExit);

    int status = kDone;
    try {
        status = options.method == Method::Mv ? runMv(options, in, out, err) : runAuto(options, in, out, err);
    } catch (const std::bad_alloc&) {
        printOutOfMemoryAndExit();
    }
    if (status != kDone) return status;
    if (std::fflush(out) != 0 || std::ferror(out)) {
        std::fputs("kelpor-match: cannot write the result\n", err);
        return kBadInput;
    }
    return kDone;
}

}  // namespace kelpor
