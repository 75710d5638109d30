/*
 * Turns the kelpor-match command line into options, reads a graph, runs the chosen matching and
 * prints the result, proved first if asked. runMatchCommand parses and hands over to runMatch,
 * which reads, matches and builds a Solution that addClasses, the check and printResult share. One
 * RunWatch spans the read and the run: its clock starts before the arguments are parsed, and its
 * stopped flag decides between status 0 and 4. The run's vertices count from 0 and solutionOf
 * moves them to 1. The output is flushed at the very end, where a failed write turns the status
 * into 1.
 */
#include "cli/MatchCommand.h"

#include <sys/stat.h>

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/checker/Checker.h"
#include "cli/CommandLine.h"
#include "engine/Engine.h"
#include "engine/GallaiEdmonds.h"
#include "engine/RunMatching.h"
#include "graph/Formats.h"
#include "graph/Reader.h"

namespace kelpor {
namespace {

enum ExitStatus { kDone = 0, kBadInput = 1, kUsageError = 2, kCheckFailed = 3, kTimeLimit = 4 };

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
    "  v <v> <X>    with --classes: one line per vertex, ascending, X its class:\n"
    "               D (some maximum matching leaves it free), A (outside D, a\n"
    "               neighbour of D) or C (the rest)\n"
    "\n"
    "options:\n"
    "  --size-only       print only the s line (and b and v lines if asked for)\n"
    "  --certificate     add the barrier that proves the matching maximum\n"
    "  --classes         add every vertex's Gallai-Edmonds class (none when stopped\n"
    "                    at the time limit)\n"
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
    "  --threads N       threads that read the input and run auto's matching, 1 to\n"
    "                    1024 (default: the cores this process may use); mv matches\n"
    "                    on one thread\n"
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
    bool classes = false;
    bool check = false;
    bool stats = false;
    Method method = Method::Auto;
    Progress progress = Progress::Default;
    // Empty means no limit, while 0 is a limit like any other and stops the run the first time the
    // watch looks at the clock.
    std::optional<double> timeLimit;  // seconds
    GraphSource source;
};

// Seconds as a user writes them: a finite number, 0 or more.
std::optional<double> parseSeconds(const std::string& text) {
    char* end = nullptr;
    // strtod sets errno on failure but does not clear it on success, so an old value would be
    // taken for its own.
    errno = 0;
    const double seconds = std::strtod(text.c_str(), &end);
    // *end catches a tail, as in "5s", errno an overflow such as "1e999", and isfinite the words
    // "inf" and "nan", which strtod accepts.
    if (end == text.c_str() || *end != '\0' || errno != 0 || !std::isfinite(seconds) || seconds < 0) {
        return std::nullopt;
    }
    return seconds;
}

// Returns a status when the command has to end, and nullopt to carry on. The caller lets just
// --method and --time-limit through, so what is not --method is taken to be --time-limit.
std::optional<int> takeValueOption(ArgumentReader& args, MatchOptions& options, std::FILE* err) {
    if (args.is("--method")) {
        const std::optional<std::string> name = args.value();
        if (!name) return usageError(kProgram, "--method needs a method name: auto or mv", err);
        std::string lower = *name;
        // The cast to unsigned char keeps tolower defined for bytes above 127 where char is
        // signed.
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
    } else if (args.is("--classes")) {
        options.classes = true;
    } else if (args.is("--stats")) {
        options.stats = true;
    } else if (args.is("--check")) {
        options.check = true;
    } else if (args.is("--progress")) {
        // Both progress options write the same field, so the last one given holds.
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
        // The value is refused only once the option is known to be a flag; "--method=mv" has to
        // pass on to the value options below.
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
    // An explicit "-" passes over the terminal test, since whoever typed it means to use standard
    // input.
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
    // The options are kept by reference and have to outlive the watch. The terminal is asked about
    // once; the answer decides both whether Default shows anything and whether lines are drawn
    // over.
    RunWatch(const MatchOptions& options, std::chrono::steady_clock::time_point start, std::FILE* err)
        : options_(options), start_(start), err_(err), terminal_(isatty(fileno(err)) == 1) {}

    // Whether the run needs watching at all: otherwise it runs unwatched, at full speed.
    bool needed() const {
        // With no limit and no chance of a progress line the run gets no callback. Default on a
        // terminal counts as needed from the start, since nobody knows yet whether the run will
        // pass 2 s.
        return options_.timeLimit || options_.progress == Progress::On ||
               (options_.progress == Progress::Default && terminal_);
    }

    // Between two blocks of the input.
    bool goOnReading(const ReadProgress& progress) {
        // Stored before the text is made from it, and kept so that finishReading can say how far a
        // stopped read came.
        read_ = progress;
        return goOn([&] { return readingText(); });
    }

    // `phase` is the phase about to start, 0 for the searches before any.
    bool goOn(std::uint64_t phase, std::uint64_t matched, std::uint64_t freeLeft) {
        // The text is made inside a lambda, so a step that shows nothing builds no strings.
        return goOn([&] {
            return (phase == 0 ? std::string("searches") : "phase " + std::to_string(phase)) + countsText(matched, freeLeft);
        });
    }

    // The last line, when progress is asked for or has been shown.
    void finish(std::uint64_t matched, std::uint64_t freeLeft) {
        // A run too short to have shown a line gets no last line either, unless --progress asked
        // for one.
        if (!shown_ && options_.progress != Progress::On) return;
        show((stopped_ ? "stopped at the time limit" : "done") + countsText(matched, freeLeft), secondsSince(start_));
        // A line drawn on a terminal has no line end of its own; this one keeps the next message
        // from being written onto it.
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
        // The first line goes out as soon as showing() allows it, later ones a full second after
        // the last: shown at 2.3 s, the next comes no sooner than 3.3 s.
        if (showing(elapsed) && (!shown_ || elapsed >= lastShown_ + 1.0)) show(stage(), elapsed);
        // Judged anew at each call, so a run stops between two steps and not within one. Reaching
        // the limit exactly counts as passing it.
        stopped_ = options_.timeLimit && elapsed >= *options_.timeLimit;
        return !stopped_;
    }

    static std::string countsText(std::uint64_t matched, std::uint64_t freeLeft) {
        return ", matched " + std::to_string(matched) + ", free " + std::to_string(freeLeft);
    }

    std::string readingText() const {
        // A total of 0 is taken as unknown and leaves out the " of ..." part.
        const std::string total = read_.bytesTotal != 0 ? " of " + std::to_string(read_.bytesTotal) : "";
        return "reading, " + std::to_string(read_.bytesRead) + total + " bytes";
    }

    bool showing(double elapsed) const {
        return options_.progress == Progress::On ||
               (options_.progress == Progress::Default && terminal_ && elapsed > 2.0);
    }

    // On a terminal one line, drawn over in place; elsewhere a line each time.
    void show(const std::string& stage, double elapsed) {
        // "\r" goes back to the start of the line, and "\x1b[K" erases what a longer earlier text
        // left to the right.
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
    // The extra 64 bytes spare a reallocation: a line starts with at most 65535 bytes held, and
    // the longest, a tag, two numbers of 20 digits, two blanks and a line end, adds 44.
    explicit LineWriter(std::FILE* out) : out_(out) { buffer_.reserve(kBlock + 64); }
    // The rest is written here, so the writer has to be gone before the stream gets its last
    // flush; printResult sees to that by its scope.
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
    void classLine(char tag, std::uint64_t a, char word) {
        start(tag);
        number(a);
        buffer_.push_back(' ');
        buffer_.push_back(word);
        end();
    }
    void flush() {
        // The count written is not looked at here. A failure sets the stream's error flag, which
        // flushed() tests at the end of the command.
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
        // 20 digits hold the largest 64-bit value, 18446744073709551615. They come out last first,
        // so 305 is stored as 5, 0, 3 and copied backwards; the do loop gives 0 its one digit.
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
    // Goes to the stream directly, before the writer holds anything, so that it stays ahead of the
    // lines buffered below.
    if (stopped) std::fputs("c not proved maximum: time limit\n", out);
    LineWriter writer(out);
    writer.line('s', result.matched.size());
    if (!options.sizeOnly) {
        for (auto [u, v] : result.matched) writer.line('m', u, v);
    }
    if (options.certificate) {
        for (std::uint32_t v : result.barrier) writer.line('b', v);
    }
    // No option is tested, because the list is empty unless addClasses filled it, and that
    // function looks at --classes.
    for (const ClassLine& vertexClass : result.classes) writer.classLine('v', vertexClass.vertex, vertexClass.name);
}

char classLetter(VertexClass vertexClass) {
    switch (vertexClass) {
        case VertexClass::Even: return 'D';
        case VertexClass::Odd: return 'A';
        case VertexClass::Unreached: break;
    }
    return 'C';
}

// Every vertex's class as the "v" lines, numbered as printResult prints
// them. Only a proved maximum matching has classes.
void addClasses(const MatchOptions& options, const EdgeList& graph, Solution& solution) {
    // hasBarrier stands for a run that came to its end, since solutionOf sets it for complete runs
    // alone.
    if (!options.classes || !solution.hasBarrier) return;
    std::vector<std::uint32_t> ends;
    ends.reserve(2 * graph.edges.size());
    // The numberings cross here: graph.edges counts from 0 and `ends` from 1, while the matched
    // pairs count from 1 and `mates` from 0.
    for (auto [u, v] : graph.edges) {
        ends.push_back(u + 1);
        ends.push_back(v + 1);
    }
    // Matched edges are entered in both directions: the printed pair 3 7 gives mates[2] = 6 and
    // mates[6] = 2. Free vertices keep kNoMate.
    std::vector<std::uint32_t> mates(graph.vertexCount, kNoMate);
    for (auto [u, v] : solution.matched) {
        mates[u - 1] = v - 1;
        mates[v - 1] = u - 1;
    }
    const std::vector<VertexClass> classes =
        gallaiEdmondsClasses(graph.vertexCount, ends.data(), graph.edges.size(), mates);
    std::uint64_t line = 2 + (options.sizeOnly ? 0 : solution.matched.size()) +
                         (options.certificate ? solution.barrier.size() : 0);
    solution.classes.reserve(classes.size());
    for (std::uint32_t v = 0; v < classes.size(); ++v) {
        solution.classes.push_back({v + 1, classLetter(classes[v]), line++});
    }
}

struct Timings {
    double readSeconds = 0;
    double matchSeconds = 0;
};

// mv counts phases, blooms and augmentations only.
void printStats(const Timings& timings, Method method, const RunCounts& run, std::FILE* err) {
    std::fprintf(err, "read_s %.6f\nmatch_s %.6f\nphases %llu\nblooms %llu\naugmentations %llu\n",
                 timings.readSeconds, timings.matchSeconds, static_cast<unsigned long long>(run.phases),
                 static_cast<unsigned long long>(run.blooms), static_cast<unsigned long long>(run.augmentations));
    if (method == Method::Mv) return;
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
    // Comes before the output, so a result that fails prints nothing on `out`. A stopped run is
    // checked as well, and a failure there gives 3 instead of 4.
    if (options.check) {
        const CheckResult check = checkSolution(graph, solution);
        if (!check.ok) {
            std::fprintf(err, "kelpor-match: check failed: %s\n", check.message.c_str());
            return kCheckFailed;
        }
    }
    printResult(solution, options, stopped, out);
    if (!stopped) return kDone;
    // The limit can be read without a test, because the watch stops a run only when there is one.
    std::fprintf(err, "kelpor-match: stopped at the time limit of %g s: the matching is valid, not proved maximum\n",
                 *options.timeLimit);
    return kTimeLimit;
}

// Reads the graph with the watch over it, when the run is watched.
ReadResult readWatched(const MatchOptions& options, RunWatch& watch, std::FILE* in, ReadInto into, std::FILE* err) {
    std::function<bool(const ReadProgress&)> keepGoing;
    // Left empty, keepGoing lets the read run unwatched. The lambda holds the watch by reference,
    // which lives in runMatchCommand beyond this call.
    if (watch.needed()) keepGoing = [&watch](const ReadProgress& progress) { return watch.goOnReading(progress); };
    return readGraphSource(kProgram, options.source, in, into, err, std::move(keepGoing));
}

// A run stopped while it read its input has no graph, and so no matching.
int stoppedWhileReading(const MatchOptions& options, RunWatch& watch, std::FILE* err) {
    watch.finishReading();
    // readGraphSource keeps quiet about a read that was stopped, so the reason has to be given
    // here.
    std::fprintf(err, "kelpor-match: %s: stopped at the time limit of %g s while reading: nothing was matched\n",
                 options.source.name().c_str(), *options.timeLimit);
    return kTimeLimit;
}

// 1-based, as printed; a run the watch stopped has no barrier to prove it.
Solution solutionOf(const RunResult& run) {
    Solution solution;
    solution.matched.reserve(run.matched.size());
    for (auto [u, v] : run.matched) solution.matched.emplace_back(u + 1, v + 1);
    solution.size = solution.matched.size();
    if (!run.complete) return solution;
    for (std::uint32_t v : run.barrier) solution.barrier.push_back(v + 1);
    // A flag rather than a non-empty barrier marks the proof, because an empty barrier can prove a
    // matching too, a perfect one for instance.
    solution.hasBarrier = true;
    return solution;
}

// Whether the check and the classes need the graph's edges after the run.
bool needsEdgesAfter(const MatchOptions& options) { return options.check || options.classes; }

// Whether the input may be read again once the run is done, rather than a
// copy of its edges kept beside the run's own memory throughout.
bool rereadable(const MatchOptions& options) {
    // A pipe or a device may give its bytes only once, so just a regular file qualifies. stat
    // follows a symbolic link to its target.
    struct stat status {};
    return options.source.path != "-" && stat(options.source.path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// The graph the check and the classes need, from a second read of the file;
// its warnings were given by the first.
std::optional<EdgeList> rereadForTheCheck(const MatchOptions& options, std::FILE* in, std::FILE* err) {
    // The second read's messages go to /dev/null, and its error is printed once, below, from
    // again.message. Where /dev/null cannot be opened they go to `err` instead.
    const OpenFile quiet(std::fopen("/dev/null", "w"));
    // No keepGoing is passed, so the time limit does not stop this read.
    ReadResult again = readGraphSource(kProgram, options.source, in, ReadInto::EdgeList, quiet ? quiet.get() : err);
    if (!again.ok()) {
        std::fprintf(err, "kelpor-match: %s: cannot read the file again for the check: %s\n",
                     options.source.name().c_str(), again.message.c_str());
        return std::nullopt;
    }
    return edgeListOf(again.edges);
}

// The watch between the run's steps, when the run is watched; `freeLeft`
// keeps the count the last step reported.
FastMatching::KeepGoing watchedRun(RunWatch& watch, std::uint64_t& freeLeft) {
    if (!watch.needed()) return {};
    // freeLeft is written through a reference, so it has to outlive the run. It keeps its first
    // value, 0, when the run is unwatched or makes no call.
    return [&watch, &freeLeft](const FastProgress& progress) {
        freeLeft = progress.freeLeft;
        return watch.goOn(progress.phase, progress.matched, progress.freeLeft);
    };
}

int runMatch(const MatchOptions& options, RunWatch& watch, std::FILE* in, std::FILE* out, std::FILE* err) {
    Timings timings;
    const auto readStart = std::chrono::steady_clock::now();
    ReadResult read = readWatched(options, watch, in, ReadInto::EdgeList, err);
    if (read.status == ReadStatus::Stopped) return stoppedWhileReading(options, watch, err);
    if (!read.ok()) return kBadInput;

    // The graph of the check and the classes, when asked for. auto takes the
    // edge list apart as it builds its own graph: it then reads a file again
    // after the run, and copies the edges of any other input before it.
    const bool auto_ = options.method == Method::Auto;
    const bool needed = needsEdgesAfter(options);
    const bool reread = auto_ && needed && rereadable(options);
    // Filled here only for auto on input that cannot be read twice. For mv it is filled in
    // `built`, and for a file auto reads again, after the run.
    EdgeList graph = needed && auto_ && !reread ? edgeListOf(read.edges) : EdgeList{};
    auto matchStart = std::chrono::steady_clock::now();
    RunSetup setup;
    setup.method = options.method;
    setup.fast.threads = threadsToUse(options.source.threads);
    // Building the engine's graph is part of reading, as far as the clock
    // and the out-of-memory report go; the edge list goes before the run,
    // so that the two are never both kept through it.
    std::optional<RefusalWatch> refusals(std::in_place);
    setup.built = [&] {
        refusals.reset();
        // Has to come before the next line drops the list. mv copies this late because it was
        // given no right to change the list; for auto the edges may be out of shape by now.
        if (needed && !auto_) graph = edgeListOf(read.edges);
        // Gives the edges' memory back in the middle of runMatching. `ends` points into that
        // storage, so the engine has to be through with it when it calls `built`.
        read.edges = EdgeEnds{};
        timings.readSeconds = secondsSince(readStart);
        matchStart = std::chrono::steady_clock::now();
    };
    std::uint64_t freeLeft = 0;
    setup.keepGoing = watchedRun(watch, freeLeft);
    // Handed over twice below: to be read, and for auto also as the writable pointer it may take
    // the list apart through. mv gets null there, which keeps the list whole for the copy in
    // `built`.
    std::uint32_t* const ends = read.edges.ends.data();
    const RunResult run =
        runMatching({read.edges.vertexCount, ends, read.edges.edgeCount(), auto_ ? ends : nullptr}, setup);
    watch.finish(run.matched.size(), run.complete ? 0 : freeLeft);
    // Taken before the second read, the classes and the check, so match_s counts none of them.
    timings.matchSeconds = secondsSince(matchStart);
    if (reread) {
        std::optional<EdgeList> again = rereadForTheCheck(options, in, err);
        // The result is lost when the file cannot be read again: the command ends with status 1
        // and prints no matching.
        if (!again) return kBadInput;
        graph = std::move(*again);
    }

    Solution solution = solutionOf(run);
    addClasses(options, graph, solution);
    const int status = finish(options, graph, solution, watch.stopped(), out, err);
    // The counts follow the result, for a stopped run too, but not one whose check failed.
    if (status != kCheckFailed && options.stats) printStats(timings, options.method, run.counts, err);
    return status;
}

}  // namespace

// Unlike solutionOf this sets hasBarrier without asking whether a run was complete, so the graph
// has to hold a finished matching.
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
        status = runMatch(options, watch, in, out, err);
    } catch (const std::bad_alloc&) {
        exitOutOfMemory();
    }
    // Statuses 1 and 3 have printed no result, so there is nothing to flush. A stopped run keeps
    // its 4 only if its matching could be written.
    if (status != kDone && status != kTimeLimit) return status;
    return flushed(kProgram, out, err, "the result") ? status : kBadInput;
}

}  // namespace kelpor
