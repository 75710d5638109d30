/*
 * Steps through the arguments for both commands, settles a graph's options, and reads the graph
 * with warnings and errors printed in one form. A command loops over ArgumentReader::next and
 * offers options to takeGraphOption, which fills a GraphSource; readGraphSource turns that into
 * read options, picks the format and reports the outcome. Three globals, the program, the input's
 * name and the refused size, feed exitOutOfMemory. reportOutOfMemoryAs therefore has to be called
 * before the work it should speak for, while RefusalWatch or noteRefusedRequest supplies the size.
 */
#include "cli/CommandLine.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <new>

#include "graph/Input.h"
#include "graph/Storage.h"

namespace kelpor {
namespace {

// For the out-of-memory report: whose and which input, and what was refused.
const char* oomProgram = "kelpor";
std::string oomName;
std::uint64_t refusedBytes = 0;

// 1536 gives "1.5 KiB (1536 bytes)", and 5368709120 is divided three times to give "5.0 GiB
// (5368709120 bytes)". Below 1024 the plain count is enough.
std::string amountOf(std::uint64_t bytes) {
    static constexpr const char* kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    if (bytes < 1024) return std::to_string(bytes) + " bytes";
    double amount = static_cast<double>(bytes) / 1024;
    int unit = 0;
    while (amount >= 1024 && unit + 1 < 6) {
        amount /= 1024;
        ++unit;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.1f %s (%llu bytes)", amount, kUnits[unit],
                  static_cast<unsigned long long>(bytes));
    return text;
}

// reportFailure ends its line itself, so a text that brought its own line end would leave an empty
// line behind it.
std::string withoutLineEnd(std::string text) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// Only beside a read that succeeded: a failing read says its one error.
void reportKeptValues(const char* program, const std::string& name, const ReadResult& result, std::FILE* err) {
    if (result.keptLines == 0 || !result.ok()) return;
    const bool one = result.keptLines == 1;
    std::fprintf(err,
                 "%s: %s: warning: %llu edge line%s a number that cannot be read, which keeps the previous edge "
                 "line's value; the first is line %llu (--strict makes this an error)\n",
                 program, name.c_str(), static_cast<unsigned long long>(result.keptLines), one ? " has" : "s have",
                 static_cast<unsigned long long>(result.firstKeptLine));
}

void reportWarnings(const char* program, const std::string& name, const ReadResult& result, std::FILE* err) {
    if (result.warnedLines == 0 || !result.ok()) return;
    const std::string more =
        result.warnedLines == 1 ? "" : "; " + std::to_string(result.warnedLines) + " such lines in all";
    std::fprintf(err, "%s: %s:%llu: warning: %s%s (--strict makes this an error)\n", program, name.c_str(),
                 static_cast<unsigned long long>(result.firstWarnedLine), result.firstWarning.c_str(), more.c_str());
}

void reportFailure(const char* program, const std::string& name, const ReadResult& result, std::FILE* err) {
    const std::string& text = result.report.empty() ? result.message : result.report;
    std::fprintf(err, "%s: %s\n", program, located(name, withoutLineEnd(text)).c_str());
}

// The format a name names; else, on standard input too, the one the
// input's first bytes look like, and grf where they look like none, whose
// message then says what it found.
InputFormat formatOf(const GraphSource& source, std::FILE* in) {
    constexpr std::size_t kPeekBytes = std::size_t{64} << 10;
    const bool standardInput = source.path == "-";
    if (!standardInput) {
        if (const std::optional<InputFormat> named = formatNamedBy(source.path)) return *named;
    }
    // Standard input's descriptor belongs to the caller, so just the one opened here is closed
    // below.
    const int fd = standardInput ? fileno(in) : open(source.path.c_str(), O_RDONLY | O_CLOEXEC);
    // A file that will not open counts as grf without a word here; readGraphSource still goes on
    // to read the path and reports what that read says.
    if (fd < 0) return InputFormat::Grf;
    const std::string start = peekStart(fd, kPeekBytes);
    if (!standardInput) close(fd);
    return formatLookedLike(start).value_or(InputFormat::Grf);
}

// A whole number of threads as a user writes it: digits only, 1 to kMostThreads.
std::optional<unsigned> parseThreads(const std::string& text) {
    unsigned threads = 0;
    // from_chars takes no sign for an unsigned number and skips no blanks, and the end test turns
    // down "4x". 0 is refused although GraphSource can hold it, because there it means that no
    // count was given.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), threads);
    if (error != std::errc() || end != text.data() + text.size() || threads < 1 || threads > kMostThreads) {
        return std::nullopt;
    }
    return threads;
}

GraphOption takeThreads(ArgumentReader& args, GraphSource& source, std::string& problem) {
    const std::optional<std::string> text = args.value();
    const std::string range = "a whole number of threads from 1 to " + std::to_string(kMostThreads);
    if (!text) {
        problem = "--threads needs " + range;
        return GraphOption::Wrong;
    }
    const std::optional<unsigned> threads = parseThreads(*text);
    if (!threads) {
        problem = "--threads needs " + range + ", not \"" + *text + "\"";
        return GraphOption::Wrong;
    }
    source.threads = *threads;
    return GraphOption::Taken;
}

}  // namespace

bool ArgumentReader::next() {
    // at_ starts at 0, so the first step passes over the program's name.
    if (++at_ >= argc_) return false;
    const std::string_view arg = argv_[at_];
    if (!optionsEnded_ && arg == "--") {
        // Just the first "--" ends the options; a later one is an operand. The call to next()
        // delivers the argument after it, or false when there is none.
        optionsEnded_ = true;
        return next();
    }
    option_ = !optionsEnded_ && arg.size() > 1 && arg[0] == '-';
    name_ = arg;
    // What the previous argument left has to go, or its value or ambiguity would be charged to
    // this one.
    inlineValue_.reset();
    ambiguity_.clear();
    if (option_ && arg.starts_with("--")) {
        if (const std::size_t equals = arg.find('='); equals != std::string_view::npos) {
            name_ = arg.substr(0, equals);
            inlineValue_ = arg.substr(equals + 1);
        }
        // Runs after the value is cut off, so that "--form=mtx" is looked up as "--form". Short
        // options do not come here and have to match exactly.
        resolvePrefix();
    }
    return true;
}

// An exact name wins even where it begins a longer one. Without a match name_ stays as typed and
// the command finds it unknown. In kelpor-match "--st" fits two names and gives "option --st is
// ambiguous; it may be --strict or --stats".
void ArgumentReader::resolvePrefix() {
    std::vector<std::string_view> matches;
    for (const std::string_view known : longOptions_) {
        if (known == name_) return;
        if (known.starts_with(name_)) matches.push_back(known);
    }
    if (matches.size() == 1) {
        name_ = matches.front();
    } else if (matches.size() > 1) {
        ambiguity_ = "option " + std::string(name_) + " is ambiguous; it may be";
        for (std::size_t k = 0; k < matches.size(); ++k) {
            ambiguity_ += (k == 0 ? " " : k + 1 == matches.size() ? " or " : ", ") + std::string(matches[k]);
        }
    }
}

std::string ArgumentReader::valueRefused() const {
    if (!inlineValue_) return {};
    return std::string(name_) + " takes no value, not \"" + std::string(*inlineValue_) + "\"";
}

// Taking the next argument moves at_ on, so next() passes over it, and word() then gives the value
// instead of the option. Whatever comes next is taken, even "--strict" after "--format".
// "--format=" yields none without looking further, since an empty inline value still counts as
// given.
std::optional<std::string> ArgumentReader::value() {
    std::string_view value;
    if (inlineValue_) {
        value = *inlineValue_;
    } else if (at_ + 1 < argc_) {
        value = argv_[++at_];
    }
    if (value.empty()) return std::nullopt;
    return std::string(value);
}

int usageError(const char* program, std::string_view problem, std::FILE* err) {
    std::fprintf(err, "%s: %.*s\ntry '%s --help'\n", program, static_cast<int>(problem.size()), problem.data(),
                 program);
    return 2;
}

std::string located(const std::string& name, std::string_view text) {
    constexpr std::string_view kLine = "line ";
    if (text.starts_with(kLine)) {
        const std::size_t digits = text.find_first_not_of("0123456789", kLine.size());
        if (digits != kLine.size() && digits != std::string_view::npos && text.substr(digits).starts_with(": ")) {
            return name + ":" + std::string(text.substr(kLine.size()));
        }
    }
    return name + ": " + std::string(text);
}

bool flushed(const char* program, std::FILE* out, std::FILE* err, const char* what) {
    // fflush can succeed after an earlier write has failed; the stream's error flag still tells of
    // that one.
    if (std::fflush(out) == 0 && !std::ferror(out)) return true;
    std::fprintf(err, "%s: cannot write %s: %s\n", program, what, std::strerror(errno));
    return false;
}

// isatty returns 1 for a terminal alone, so files, pipes and a descriptor it cannot judge count as
// data.
bool standardInputIsData(std::FILE* in) { return isatty(fileno(in)) != 1; }

GraphOption takeGraphOption(ArgumentReader& args, GraphSource& source, std::string& problem) {
    if (args.is("--strict") || args.is("--one-based")) {
        problem = args.valueRefused();
        if (!problem.empty()) return GraphOption::Wrong;
        (args.is("--strict") ? source.strict : source.oneBased) = true;
    } else if (args.is("--threads")) {
        return takeThreads(args, source, problem);
    } else if (args.is("--format")) {
        const std::optional<std::string> name = args.value();
        if (!name) {
            problem = "--format needs a format name: grf, dimacs, mtx or edges";
            return GraphOption::Wrong;
        }
        source.format = parseInputFormat(*name);
        if (!source.format) {
            problem = "unknown format \"" + *name + "\"; expected grf, dimacs, mtx or edges";
            return GraphOption::Wrong;
        }
    } else {
        return GraphOption::NotOne;
    }
    return GraphOption::Taken;
}

// The inner allocator is fetched before this object is installed; the other way round the watch
// would pass requests to itself. Nested watches have to go in reverse order, since each puts back
// the allocator it found.
RefusalWatch::RefusalWatch() : inner_(currentAllocator()) { previous_ = installAllocator(this); }

RefusalWatch::~RefusalWatch() { installAllocator(previous_); }

void* RefusalWatch::allocate(std::size_t bytes) {
    void* block = inner_.allocate(bytes);
    // The size is kept here because exitOutOfMemory, which prints it, takes no argument. The
    // caller still gets the null.
    if (block == nullptr) refusedBytes = bytes;
    return block;
}

void RefusalWatch::release(void* block) noexcept { inner_.release(block); }

ReadResult readGraphSource(const char* program, const GraphSource& source, std::FILE* in, ReadInto into,
                           std::FILE* err, std::function<bool(const ReadProgress&)> keepGoing) {
    ReadOptions options;
    options.limits = kBatchLimits;
    options.into = into;
    options.gunzip = true;
    options.textOnly = true;
    options.strict = source.strict;
    options.oneBased = source.oneBased;
    options.threads = threadsToUse(source.threads);
    options.keepGoing = std::move(keepGoing);
    const bool standardInput = source.path == "-";
    const InputFormat format = source.format ? *source.format : formatOf(source, in);
    reportOutOfMemoryAs(program, source.name());
    ReadResult result;
    {
        RefusalWatch watch;
        result = standardInput ? readGraphInFromStream(format, in, options) : readGraphIn(format, source.path, options);
    }
    // With --strict the first such line is the error.
    if (!source.strict) {
        reportKeptValues(program, source.name(), result, err);
        reportWarnings(program, source.name(), result, err);
    }
    if (!result.ok() && result.status != ReadStatus::Stopped) reportFailure(program, source.name(), result, err);
    return result;
}

// The program's name is kept as a pointer and has to stay valid until the process ends, as a
// literal does. The input's name is copied, for callers pass temporaries.
void reportOutOfMemoryAs(const char* program, const std::string& name) {
    oomProgram = program;
    oomName = name;
    setOutOfMemoryHandler(exitOutOfMemory);
}

void exitOutOfMemory() {
    if (refusedBytes != 0) {
        std::fprintf(stderr, "%s: %s: out of memory: a request for %s was refused\n", oomProgram, oomName.c_str(),
                     amountOf(refusedBytes).c_str());
    } else {
        std::fprintf(stderr, "%s: %s: out of memory\n", oomProgram, oomName.c_str());
    }
    std::exit(1);
}

void noteRefusedRequest(std::uint64_t bytes) noexcept { refusedBytes = bytes; }

}  // namespace kelpor
