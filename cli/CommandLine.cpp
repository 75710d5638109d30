#include "cli/CommandLine.h"

#include <charconv>
#include <cstdlib>
#include <new>

#include "graph/Storage.h"

namespace kelpor {
namespace {

// For the out-of-memory report: whose and which input, and what was refused.
const char* oomProgram = "kelpor";
std::string oomName;
std::uint64_t refusedBytes = 0;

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

std::string withoutLineEnd(std::string text) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

void reportKeptValues(const char* program, const std::string& name, const ReadResult& result, std::FILE* err) {
    if (result.keptLines == 0) return;
    const bool one = result.keptLines == 1;
    std::fprintf(err,
                 "%s: %s: warning: %llu edge line%s a number that cannot be read, which keeps the previous edge "
                 "line's value; the first is line %llu (--strict makes this an error)\n",
                 program, name.c_str(), static_cast<unsigned long long>(result.keptLines), one ? " has" : "s have",
                 static_cast<unsigned long long>(result.firstKeptLine));
}

void reportFailure(const char* program, const std::string& name, const ReadResult& result, std::FILE* err) {
    const std::string& text = result.report.empty() ? result.message : result.report;
    std::fprintf(err, "%s: %s: %s\n", program, name.c_str(), withoutLineEnd(text).c_str());
}

// A whole number of threads as a user writes it: digits only, 1 to kMostThreads.
std::optional<unsigned> parseThreads(const std::string& text) {
    unsigned threads = 0;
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
    if (++at_ >= argc_) return false;
    const std::string_view arg = argv_[at_];
    if (!optionsEnded_ && arg == "--") {
        optionsEnded_ = true;
        return next();
    }
    option_ = !optionsEnded_ && arg.size() > 1 && arg[0] == '-';
    name_ = arg;
    inlineValue_.reset();
    if (option_ && arg.starts_with("--")) {
        if (const std::size_t equals = arg.find('='); equals != std::string_view::npos) {
            name_ = arg.substr(0, equals);
            inlineValue_ = arg.substr(equals + 1);
        }
    }
    return true;
}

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

GraphOption takeGraphOption(ArgumentReader& args, GraphSource& source, std::string& problem) {
    if (args.is("--strict")) {
        source.strict = true;
    } else if (args.is("--one-based")) {
        source.oneBased = true;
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

RefusalWatch::RefusalWatch() : inner_(currentAllocator()) { previous_ = installAllocator(this); }

RefusalWatch::~RefusalWatch() { installAllocator(previous_); }

void* RefusalWatch::allocate(std::size_t bytes) {
    void* block = inner_.allocate(bytes);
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
    options.strict = source.strict;
    options.oneBased = source.oneBased;
    options.threads = threadsToUse(source.threads);
    options.keepGoing = std::move(keepGoing);
    const bool standardInput = source.path == "-";
    const InputFormat format = source.format.value_or(standardInput ? InputFormat::Grf : formatOfPath(source.path));
    reportOutOfMemoryAs(program, source.name());
    ReadResult result;
    {
        RefusalWatch watch;
        result = standardInput ? readGraphInFromStream(format, in, options) : readGraphIn(format, source.path, options);
    }
    // With --strict the first such line is the error.
    if (!source.strict) reportKeptValues(program, source.name(), result, err);
    if (!result.ok() && result.status != ReadStatus::Stopped) reportFailure(program, source.name(), result, err);
    return result;
}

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
