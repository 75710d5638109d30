#include "cli/MatchCommand.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/checker/Checker.h"
#include "cli/CommandLine.h"
#include "engine/Engine.h"
#include "engine/FastMatching.h"
#include "graph/Formats.h"
#include "graph/Reader.h"
#include "graph/Storage.h"

namespace kelpor {
namespace {

enum ExitStatus { kDone = 0, kBadInput = 1, kUsageError = 2, kCheckFailed = 3, kTimeLimit = 4 };

enum class Method { Auto, Mv };

// Default: shown once a run has taken 2 s, when standard error is a terminal.
enum class Progress { Default, On, Off };

constexpr const char* kProgram = "kelpor-match";

constexpr const char* kUsage =
    "usage: kelpor-match [options] FILE|-\n"
    "\n"
    "Reads a graph (FILE, or standard input for - or for no FILE when it is no\n"
    "terminal), computes a maximum-cardinality matching and prints\n"
    "  s <k>        the size of the matching\n"
    "  m <u> <v>    one line per matched edge, 1-based, u <= v, sorted\n"
    "  b <v>        with --certificate: one line per vertex of a barrier set\n"
    "\n"
    "options:\n"
    "  --size-only       print only the s line (and b lines if asked for)\n"
    "  --certificate     add the barrier that proves the matching maximum\n"
    "  --check           prove the result with the independent checker first\n"
    "  --method M        in any case: auto (the default), the fastest exact method,\n"
    "                    any maximum matching; mv: Micali-Vazirani phases from the\n"
    "                    empty matching, the desktop program's matching\n"
    "  --format F        the input's format: grf, dimacs, mtx or edges, in any case\n"
    "                    (default: from the file name, .grf, .mtx, .dimacs/.col or\n"
    "                    .edges/.edgelist, a .gz ending passed over; for any other\n"
    "                    name and standard input from the first lines, else grf).\n"
    "                    gzip input is inflated\n"
    "  --one-based       edges: vertices are numbered from 1 (default: from 0)\n"
    "  --strict          grf: a number that cannot be read is an error, instead of\n"
    "                    keeping the previous edge line's value; mtx: a line the\n"
    "                    format does not allow is an error, not a warning\n"
    "  --threads N       threads that read the input, 1 to 1024 (default: the cores\n"
    "                    this process may use); the matching runs on one thread\n"
    "  --time-limit S    stop after S seconds with the matching reached so far,\n"
    "                    marked \"c not proved maximum: time limit\"; exit status 4\n"
    "                    (stopped while reading, nothing is printed)\n"
    "  --progress        a progress line on stderr at most every second (the default\n"
    "                    on a terminal once a run has taken 2 s), bytes read while\n"
    "                    reading; --no-progress: none\n"
    "  --stats           write read_s, match_s, phases, blooms, augmentations to stderr\n"
    "                    (auto adds start_matched, searches, search_steps,\n"
    "                    passes, pass_steps, breadth_ordered)\n"
    "  --help, -h        this text\n"
    "  --version, -V     the program's version\n"
    "  --                every argument after it is the input\n"
    "A unique beginning of a long option stands for it (--cert).\n"
    "\n"
    "exit status: 0 done, 1 the input could not be read or is malformed, memory ran\n"
    "out or the output could not be written, 2 usage error, 3 the check failed,\n"
    "4 stopped at the time limit\n";

struct MatchOptions {
    bool sizeOnly = false;
    bool certificate = false;
    bool check = false;
    bool stats = false;
    Method method = Method::Auto;
    Progress progress = Progress::Default;
    std::optional<double> timeLimit;  // seconds
    GraphSource source;
};

// Seconds as a user writes them: a finite number, 0 or more.
std::optional<double> parseSeconds(const std::string& text) {
    char* end = nullptr;
    errno = 0;
    const double seconds = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || *end != '\0' || errno != 0 || !std::isfinite(seconds) || seconds < 0) {
        return std::nullopt;
    }
    return seconds;
}

std::optional<int> takeValueOption(ArgumentReader& args, MatchOptions& options, std::FILE* err) {
    if (args.is("--method")) {
        const std::optional<std::string> name = args.value();
        if (!name) return usageError(kProgram, "--method needs a method name: auto or mv", err);
        std::string lower = *name;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower == "auto") {
            options.method = Method::Auto;
        } else if (lower == "mv") {
            options.method = Method::Mv;
        } else {
            return usageError(kProgram, "unknown method \"" + *name + "\"; expected auto or mv", err);
        }
        return std::nullopt;
    }
    const std::optional<std::string> text = args.value();
    if (!text) return usageError(kProgram, "--time-limit needs a number of seconds", err);
    options.timeLimit = parseSeconds(*text);
    if (!options.timeLimit) {
        return usageError(kProgram, "--time-limit needs a number of seconds, 0 or more, not \"" + *text + "\"", err);
    }
    return std::nullopt;
}

constexpr std::string_view kFlags[] = {"--size-only", "--certificate", "--stats",
                                       "--check",     "--progress",    "--no-progress"};

// Sets a flag option; false when `args` is none.
bool takeFlag(ArgumentReader& args, MatchOptions& options) {
    if (args.is("--size-only")) {
        options.sizeOnly = true;
    } else if (args.is("--certificate")) {
        options.certificate = true;
    } else if (args.is("--stats")) {
        options.stats = true;
    } else if (args.is("--check")) {
        options.check = true;
    } else if (args.is("--progress")) {
        options.progress = Progress::On;
    } else if (args.is("--no-progress")) {
        options.progress = Progress::Off;
    } else {
        return false;
    }
    return true;
}

std::vector<std::string_view> longOptions() {
    std::vector<std::string_view> names(std::begin(kGraphOptions), std::end(kGraphOptions));
    for (const std::string_view name : kFlags) names.push_back(name);
    names.insert(names.end(), {"--method", "--time-limit", "--help", "--version"});
    return names;
}

// Help and version, which end the command; a write that fails is status 1.
int printAndEnd(const char* text, const char* what, std::FILE* out, std::FILE* err) {
    std::fputs(text, out);
    return flushed(kProgram, out, err, what) ? kDone : kBadInput;
}

// Fills `options` from the arguments; returns an exit status when the
// command ends here (help, version, usage error). Without a file it reads
// standard input, unless that is a terminal.
std::optional<int> parseOptions(int argc, const char* const* argv, MatchOptions& options, std::FILE* in,
                                std::FILE* out, std::FILE* err) {
    bool haveInput = false;
    ArgumentReader args(argc, argv, longOptions());
    while (args.next()) {
        if (!args.isOption()) {
            if (haveInput) return usageError(kProgram, "more than one input given", err);
            options.source.path = args.word();
            haveInput = true;
            continue;
        }
        if (!args.ambiguity().empty()) return usageError(kProgram, args.ambiguity(), err);
        if (args.is("--help") || args.is("-h")) return printAndEnd(kUsage, "the help", out, err);
        if (args.is("--version") || args.is("-V")) {
            return printAndEnd("kelpor-match " KELPOR_VERSION "\n", "the version", out, err);
        }
        std::string problem;
        const GraphOption graphOption = takeGraphOption(args, options.source, problem);
        if (graphOption == GraphOption::Wrong) return usageError(kProgram, problem, err);
        if (graphOption == GraphOption::Taken) continue;
        if (takeFlag(args, options)) {
            if (const std::string refused = args.valueRefused(); !refused.empty()) {
                return usageError(kProgram, refused, err);
            }
            continue;
        }
        if (args.is("--method") || args.is("--time-limit")) {
            if (auto status = takeValueOption(args, options, err)) return status;
            continue;
        }
        return usageError(kProgram, "unknown option " + std::string(args.word()), err);
    }
    if (!haveInput && !standardInputIsData(in)) return usageError(kProgram, "no input given", err);
    if (!haveInput) options.source.path = "-";
    return std::nullopt;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Watches a run between its steps: stops it at the time limit, and shows
// where it stands at most once a second.
class RunWatch {
public:
    RunWatch(const MatchOptions& options, std::chrono::steady_clock::time_point start, std::FILE* err)
        : options_(options), start_(start), err_(err), terminal_(isatty(fileno(err)) == 1) {}

    // Whether the run needs watching at all: otherwise it runs unwatched, at full speed.
    bool needed() const {
        return options_.timeLimit || options_.progress == Progress::On ||
               (options_.progress == Progress::Default && terminal_);
    }

    // Between two blocks of the input.
    bool goOnReading(const ReadProgress& progress) {
        read_ = progress;
        return goOn([&] { return readingText(); });
    }

    // `phase` is the phase about to start, 0 for the searches before any.
    bool goOn(std::uint64_t phase, std::uint64_t matched, std::uint64_t freeLeft) {
        return goOn([&] {
            return (phase == 0 ? std::string("searches") : "phase " + std::to_string(phase)) + countsText(matched, freeLeft);
        });
    }

    // The last line, when progress is asked for or has been shown.
    void finish(std::uint64_t matched, std::uint64_t freeLeft) {
        if (!shown_ && options_.progress != Progress::On) return;
        show((stopped_ ? "stopped at the time limit" : "done") + countsText(matched, freeLeft), secondsSince(start_));
        if (terminal_) std::fputc('\n', err_);
    }

    // The same for a run stopped while it read its input.
    void finishReading() {
        if (!shown_ && options_.progress != Progress::On) return;
        show("stopped at the time limit while " + readingText(), secondsSince(start_));
        if (terminal_) std::fputc('\n', err_);
    }

    bool stopped() const { return stopped_; }

private:
    template <class Stage>
    bool goOn(const Stage& stage) {
        const double elapsed = secondsSince(start_);
        if (showing(elapsed) && (!shown_ || elapsed >= lastShown_ + 1.0)) show(stage(), elapsed);
        stopped_ = options_.timeLimit && elapsed >= *options_.timeLimit;
        return !stopped_;
    }

    static std::string countsText(std::uint64_t matched, std::uint64_t freeLeft) {
        return ", matched " + std::to_string(matched) + ", free " + std::to_string(freeLeft);
    }

    std::string readingText() const {
        const std::string total = read_.bytesTotal != 0 ? " of " + std::to_string(read_.bytesTotal) : "";
        return "reading, " + std::to_string(read_.bytesRead) + total + " bytes";
    }

    bool showing(double elapsed) const {
        return options_.progress == Progress::On ||
               (options_.progress == Progress::Default && terminal_ && elapsed > 2.0);
    }

    // On a terminal one line, drawn over in place; elsewhere a line each time.
    void show(const std::string& stage, double elapsed) {
        std::fprintf(err_, "%s%s: %s, %.1f s%s", terminal_ ? "\r" : "", kProgram, stage.c_str(), elapsed,
                     terminal_ ? "\x1b[K" : "\n");
        std::fflush(err_);
        shown_ = true;
        lastShown_ = elapsed;
    }

    const MatchOptions& options_;
    std::chrono::steady_clock::time_point start_;
    std::FILE* err_;
    bool terminal_;
    bool shown_ = false;
    bool stopped_ = false;
    double lastShown_ = 0;
    ReadProgress read_;
};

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

void printResult(const Solution& result, const MatchOptions& options, bool stopped, std::FILE* out) {
    if (stopped) std::fputs("c not proved maximum: time limit\n", out);
    LineWriter writer(out);
    writer.line('s', result.matched.size());
    if (!options.sizeOnly) {
        for (auto [u, v] : result.matched) writer.line('m', u, v);
    }
    if (options.certificate) {
        for (std::uint32_t v : result.barrier) writer.line('b', v);
    }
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
    std::fprintf(err,
                 "start_matched %llu\ngreedy_matched %llu\nsearches %llu\nsearch_steps %llu\npasses %llu\n"
                 "pass_steps %llu\nbreadth_ordered %d\n",
                 static_cast<unsigned long long>(run.startMatched), static_cast<unsigned long long>(run.greedyMatched),
                 static_cast<unsigned long long>(run.searches),
                 static_cast<unsigned long long>(run.searchSteps), static_cast<unsigned long long>(run.passes),
                 static_cast<unsigned long long>(run.passSteps), run.breadthOrdered ? 1 : 0);
}

// Proves the result when asked, then prints it.
int finish(const MatchOptions& options, const EdgeList& graph, const Solution& solution, bool stopped,
           std::FILE* out, std::FILE* err) {
    if (options.check) {
        const CheckResult check = checkSolution(graph, solution);
        if (!check.ok) {
            std::fprintf(err, "kelpor-match: check failed: %s\n", check.message.c_str());
            return kCheckFailed;
        }
    }
    printResult(solution, options, stopped, out);
    if (!stopped) return kDone;
    std::fprintf(err, "kelpor-match: stopped at the time limit of %g s: the matching is valid, not proved maximum\n",
                 *options.timeLimit);
    return kTimeLimit;
}

// Reads the graph with the watch over it, when the run is watched.
ReadResult readWatched(const MatchOptions& options, RunWatch& watch, std::FILE* in, ReadInto into, std::FILE* err) {
    std::function<bool(const ReadProgress&)> keepGoing;
    if (watch.needed()) keepGoing = [&watch](const ReadProgress& progress) { return watch.goOnReading(progress); };
    return readGraphSource(kProgram, options.source, in, into, err, std::move(keepGoing));
}

// A run stopped while it read its input has no graph, and so no matching.
int stoppedWhileReading(const MatchOptions& options, RunWatch& watch, std::FILE* err) {
    watch.finishReading();
    std::fprintf(err, "kelpor-match: %s: stopped at the time limit of %g s while reading: nothing was matched\n",
                 options.source.name().c_str(), *options.timeLimit);
    return kTimeLimit;
}

// The matching of a run the watch stopped, which no barrier proves.
Solution unprovedResultOf(const GraphData* graph) {
    Solution solution;
    for (auto [u, v] : matchedEdges(graph)) solution.matched.emplace_back(u + 1, v + 1);
    solution.size = solution.matched.size();
    return solution;
}

int runMv(const MatchOptions& options, RunWatch& watch, std::FILE* in, std::FILE* out, std::FILE* err) {
    Timings timings;
    const auto readStart = std::chrono::steady_clock::now();
    ReadResult result = readWatched(options, watch, in, ReadInto::Records, err);
    timings.readSeconds = secondsSince(readStart);
    if (result.status == ReadStatus::Stopped) return stoppedWhileReading(options, watch, err);
    if (!result.ok()) return kBadInput;
    struct Owned {
        GraphData* graph;
        ~Owned() { freeGraph(graph); }
    } owned{result.graph};

    const auto matchStart = std::chrono::steady_clock::now();
    RunStats run;
    MatchingEngine engine;
    const std::uint64_t n = owned.graph->vertexCount;
    if (watch.needed()) {
        engine.runPhasesWhile(
            owned.graph,
            [&](const RunStats& done) { return watch.goOn(done.phases + 1, done.augmentations, n - 2 * done.augmentations); },
            run);
        watch.finish(run.augmentations, watch.stopped() ? n - 2 * run.augmentations : 0);
    } else {
        engine.computeMaximumMatching(owned.graph);
        run = engine.lastRunStats();
    }
    timings.matchSeconds = secondsSince(matchStart);

    const Solution solution = watch.stopped() ? unprovedResultOf(owned.graph) : resultOf(owned.graph);
    const EdgeList graph = options.check ? edgeListOf(owned.graph) : EdgeList{};
    const int status = finish(options, graph, solution, watch.stopped(), out, err);
    if (status != kCheckFailed && options.stats) printStats(timings, run, err);
    return status;
}

Solution resultOf(const FastMatching& matching) {
    Solution solution;
    solution.matched = matching.matchedEdges();
    for (auto& [u, v] : solution.matched) {
        ++u;
        ++v;
    }
    solution.size = solution.matched.size();
    if (!matching.complete()) return solution;
    solution.barrier = matching.barrier();
    for (std::uint32_t& v : solution.barrier) ++v;
    solution.hasBarrier = true;
    return solution;
}

int runAuto(const MatchOptions& options, RunWatch& watch, std::FILE* in, std::FILE* out, std::FILE* err) {
    Timings timings;
    const auto readStart = std::chrono::steady_clock::now();
    ReadResult result = readWatched(options, watch, in, ReadInto::EdgeList, err);
    if (result.status == ReadStatus::Stopped) return stoppedWhileReading(options, watch, err);
    if (!result.ok()) return kBadInput;
    // Building the adjacency is part of reading, as it is for the records.
    FastMatching matching(result.edges.vertexCount, result.edges.ends.data(), result.edges.edgeCount());
    const EdgeList graph = options.check ? edgeListOf(result.edges) : EdgeList{};
    result.edges = EdgeEnds{};
    timings.readSeconds = secondsSince(readStart);

    const auto matchStart = std::chrono::steady_clock::now();
    FastMatching::KeepGoing keepGoing;
    std::uint64_t freeLeft = 0;
    if (watch.needed()) {
        keepGoing = [&](const FastProgress& progress) {
            freeLeft = progress.freeLeft;
            return watch.goOn(progress.phase, progress.matched, progress.freeLeft);
        };
    }
    matching.run(FastOptions{}, {}, std::move(keepGoing));
    watch.finish(matching.size(), matching.complete() ? 0 : freeLeft);
    timings.matchSeconds = secondsSince(matchStart);

    const int status = finish(options, graph, resultOf(matching), watch.stopped(), out, err);
    if (status != kCheckFailed && options.stats) printFastStats(timings, matching.stats(), err);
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
    const auto start = std::chrono::steady_clock::now();
    MatchOptions options;
    if (auto status = parseOptions(argc, argv, options, in, out, err)) return *status;
    reportOutOfMemoryAs(kProgram, options.source.name());

    RunWatch watch(options, start, err);
    int status = kDone;
    try {
        status = options.method == Method::Mv ? runMv(options, watch, in, out, err)
                                              : runAuto(options, watch, in, out, err);
    } catch (const std::bad_alloc&) {
        exitOutOfMemory();
    }
    if (status != kDone && status != kTimeLimit) return status;
    return flushed(kProgram, out, err, "the result") ? status : kBadInput;
}

}  // namespace kelpor
