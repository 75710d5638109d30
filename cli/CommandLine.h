// What kelpor-match and kelpor-check share: reading their arguments,
// reading a graph as the command line asks, and saying why it could not be
// read.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "graph/Cores.h"
#include "graph/Formats.h"
#include "graph/Reader.h"
#include "graph/Storage.h"

namespace kelpor {

// The arguments one by one, as getopt_long takes them: "--name value" and
// "--name=value" are the same option, a unique prefix of a long option
// names it, and "--" ends the options: every argument after it is an
// operand.
class ArgumentReader {
public:
    // `longOptions`: every long option the command knows, for prefixes.
    ArgumentReader(int argc, const char* const* argv, std::vector<std::string_view> longOptions)
        : argc_(argc), argv_(argv), longOptions_(std::move(longOptions)) {}

    // Steps to the next argument; false after the last.
    bool next();
    // An option rather than an operand ("-" alone is an operand).
    bool isOption() const { return option_; }
    // Whether the option is `name`, with or without a value after "=".
    bool is(std::string_view name) const { return name_ == name; }
    // The argument as given.
    std::string_view word() const { return argv_[at_]; }
    // The option's value, after its "=" or as the next argument; none when
    // there is no value, or when it is empty.
    std::optional<std::string> value();
    // An on/off option takes no value: then why "--name=value" is wrong, else empty.
    std::string valueRefused() const;
    // A prefix that several long options share: why it is wrong, else empty.
    const std::string& ambiguity() const { return ambiguity_; }

private:
    void resolvePrefix();

    int argc_;
    const char* const* argv_;
    std::vector<std::string_view> longOptions_;
    int at_ = 0;
    bool optionsEnded_ = false;
    bool option_ = false;
    std::string_view name_;
    std::optional<std::string_view> inlineValue_;
    std::string ambiguity_;
};

// One line naming the problem and where help is, as a usage error prints it; returns status 2.
int usageError(const char* program, std::string_view problem, std::FILE* err);

// The long options every graph-reading command takes (see takeGraphOption).
inline constexpr std::string_view kGraphOptions[] = {"--format", "--strict", "--one-based", "--threads"};

// "<name>: <text>", or "<name>:<n>: <rest>" where text is "line <n>: <rest>",
// the form editors jump to.
std::string located(const std::string& name, std::string_view text);

// Flushes `out`; when that fails, says that `what` could not be written
// and returns false.
bool flushed(const char* program, std::FILE* out, std::FILE* err, const char* what);

// The options of a graph to read; both commands take the same.
struct GraphSource {
    std::string path;                   // "-" for standard input
    std::optional<InputFormat> format;  // none: as the file name suggests
    bool strict = false;
    bool oneBased = false;
    unsigned threads = 0;  // 0: the usable cores

    std::string name() const { return path == "-" ? "standard input" : path; }
};

// Whether a command given no file reads standard input, as filters do:
// unless it is a terminal, where a user would wait on it unawares.
bool standardInputIsData(std::FILE* in);

enum class GraphOption { NotOne, Taken, Wrong };

// Takes the argument at `args` when it is one of the graph options
// (--format, --strict, --one-based, --threads); on Wrong, `problem` says why.
GraphOption takeGraphOption(ArgumentReader& args, GraphSource& source, std::string& problem);

// Reads the graph, decompressing gzip by its magic, with the command-line
// tools' limits. Reports on `err` what the read found wrong, as
// "<program>: <name>: ...", and the lines where a number kept the
// previous value; a read that `keepGoing` stopped is the caller's to
// report. Memory exhaustion ends the process with a report.
ReadResult readGraphSource(const char* program, const GraphSource& source, std::FILE* in, ReadInto into,
                           std::FILE* err, std::function<bool(const ReadProgress&)> keepGoing = {});

// Passes every request of the calling thread's graph allocator on, and
// keeps the size of one that is refused, for the out-of-memory report.
// Installed only while a graph is read and built, where the large requests
// are: the engine's many small ones keep the allocator's fast path.
class RefusalWatch : public BlockAllocator {
public:
    RefusalWatch();
    ~RefusalWatch() override;
    RefusalWatch(const RefusalWatch&) = delete;
    RefusalWatch& operator=(const RefusalWatch&) = delete;

    void* allocate(std::size_t bytes) override;
    void release(void* block) noexcept override;

private:
    BlockAllocator& inner_;
    BlockAllocator* previous_ = nullptr;
};

// From here on, running out of memory prints "<program>: <name>: out of
// memory" and the size of the request refused, where known, and ends the
// process with status 1.
void reportOutOfMemoryAs(const char* program, const std::string& name);
[[noreturn]] void exitOutOfMemory();
// The size of a request the standard allocator refused, for the report.
void noteRefusedRequest(std::uint64_t bytes) noexcept;

}  // namespace kelpor
