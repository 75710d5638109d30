#include "graph/Reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "graph/Input.h"
#include "graph/Storage.h"

namespace kelpor {
namespace {

constexpr int kEnd = -1;

// Buffered characters from the input, with one-character look-ahead:
// exactly what the scans of the format need. Counts the line feeds it hands
// out, so that a message can name its line.
class ByteSource {
public:
    explicit ByteSource(InputBytes& input) : input_(input) {
        const std::string_view text = input.inPlace();
        if (text.data() != nullptr) {
            cursor_ = text.data();
            limit_ = text.data() + text.size();
        } else {
            buffer_.reset(new char[kSize]);
        }
    }

    int peek() {
        if (cursor_ == limit_ && !refill()) return kEnd;
        return static_cast<unsigned char>(*cursor_);
    }
    int get() {
        int c = peek();
        if (c != kEnd) {
            ++cursor_;
            if (c == '\n') ++lineFeeds_;
        }
        return c;
    }
    // The bytes at hand without a refill, for scans that can do without one.
    const char* cursor() const { return cursor_; }
    const char* limit() const { return limit_; }
    void advanceTo(const char* position, std::uint64_t lineFeeds) {
        cursor_ = position;
        lineFeeds_ += lineFeeds;
    }

    // Skips to just past the next line feed, or to the end.
    void skipLine() {
        for (;;) {
            if (cursor_ == limit_ && !refill()) return;
            const void* lf = std::memchr(cursor_, '\n', static_cast<std::size_t>(limit_ - cursor_));
            if (lf != nullptr) {
                cursor_ = static_cast<const char*>(lf) + 1;
                ++lineFeeds_;
                return;
            }
            cursor_ = limit_;
        }
    }

    // The line of the next character, counted from 1.
    std::uint64_t line() const { return lineFeeds_ + 1; }

private:
    static constexpr std::size_t kSize = 1 << 20;

    bool refill() {
        if (buffer_ == nullptr) return false;
        std::size_t got = input_.read(buffer_.get(), kSize);
        cursor_ = buffer_.get();
        limit_ = cursor_ + got;
        return got != 0;
    }

    InputBytes& input_;
    std::unique_ptr<char[]> buffer_;
    const char* cursor_ = nullptr;
    const char* limit_ = nullptr;
    std::uint64_t lineFeeds_ = 0;
};

bool isScanSpace(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void skipSpace(ByteSource& in) {
    while (isScanSpace(in.peek())) in.get();
}

// One number as the scan read it, for messages: the digits as written
// (with the sign), not the value, which saturates.
struct NumberText {
    std::string text;
    void clear() { text.clear(); }
    void add(int c) {
        if (text.size() <= kKept) text.push_back(static_cast<char>(c));
    }
    std::string shown() const { return text.size() > kKept ? text.substr(0, kKept) + "..." : text; }
    static constexpr std::size_t kKept = 40;
};

// One "%d": white space skipped, an optional sign, then digits. Like the C
// scan, a sign without digits is consumed and the number is not read. A
// number beyond 64 bits saturates; any value outside 32 bits is out of range
// for every use the format has, so nothing depends on its exact size.
bool scanNumber(ByteSource& in, std::int64_t& out, NumberText* written = nullptr) {
    skipSpace(in);
    if (written != nullptr) written->clear();
    int c = in.peek();
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        if (written != nullptr) written->add(c);
        in.get();
        c = in.peek();
    }
    if (!isDigit(c)) return false;
    constexpr std::int64_t kCap = INT64_C(999999999999999999);
    std::int64_t value = 0;
    while (isDigit(c)) {
        const int digit = c - '0';
        value = value > (kCap - digit) / 10 ? kCap : value * 10 + digit;
        if (written != nullptr) written->add(c);
        in.get();
        c = in.peek();
    }
    out = negative ? -value : value;
    return true;
}

// Reads a run of up to 18 digits at p, so that it cannot saturate.
const char* scanShortDigits(const char* p, const char* limit, std::int64_t& value) {
    const char* start = p;
    value = 0;
    while (p < limit && isDigit(*p) && p - start < 18) value = value * 10 + (*p++ - '0');
    return p == start || p == limit || isDigit(*p) ? nullptr : p;
}

const char* skipScanSpace(const char* p, const char* limit, std::uint64_t& lineFeeds) {
    while (p < limit && isScanSpace(static_cast<unsigned char>(*p))) lineFeeds += *p++ == '\n';
    return p;
}

// The two numbers of an edge line as written, while the bytes they stand in
// are still at hand.
struct PairText {
    std::string_view first;
    std::string_view second;
};

// The common line "<space> digits <space> digits <space>", read straight from
// the bytes at hand with the result scanPair would give. False, with nothing
// consumed, for any other shape or one that runs past those bytes: then
// scanPair reads it.
bool scanPairFast(ByteSource& in, std::int64_t& a, std::int64_t& b, PairText& written) {
    const char* limit = in.limit();
    std::uint64_t lineFeeds = 0;
    const char* p = skipScanSpace(in.cursor(), limit, lineFeeds);
    const char* firstStart = p;
    std::int64_t first = 0;
    std::int64_t second = 0;
    if ((p = scanShortDigits(p, limit, first)) == nullptr) return false;
    const char* firstEnd = p;
    p = skipScanSpace(p, limit, lineFeeds);
    const char* secondStart = p;
    if ((p = scanShortDigits(p, limit, second)) == nullptr) return false;
    written = {std::string_view(firstStart, static_cast<std::size_t>(firstEnd - firstStart)),
               std::string_view(secondStart, static_cast<std::size_t>(p - secondStart))};
    p = skipScanSpace(p, limit, lineFeeds);
    if (p == limit) return false;
    a = first;
    b = second;
    in.advanceTo(p, lineFeeds);
    return true;
}

// "%d%d\n": stops at the first number it cannot read. Returns how many it read.
int scanPair(ByteSource& in, std::int64_t& a, std::int64_t& b, NumberText written[2]) {
    if (!scanNumber(in, a, &written[0])) return 0;
    if (!scanNumber(in, b, &written[1])) return 1;
    skipSpace(in);
    return 2;
}

void scanSingle(ByteSource& in) {
    std::int64_t ignored = 0;
    if (scanNumber(in, ignored)) skipSpace(in);
}

// The word at the cursor, for a message about what stands where a number should.
std::string nextWord(ByteSource& in) {
    std::string word;
    for (int c = in.peek(); c != kEnd && !isScanSpace(c) && word.size() <= NumberText::kKept; c = in.peek()) {
        word.push_back(static_cast<char>(c));
        in.get();
    }
    return shownText(word);
}

// Counts compare unsigned in the format, so a negative count is too large.
bool countFits(std::int64_t count, std::uint32_t limit) {
    return count >= 0 && count <= static_cast<std::int64_t>(limit);
}

bool vertexInRange(std::int64_t vertex, std::int64_t n) { return vertex >= 1 && vertex <= n; }

ReadResult failure(ReadStatus status, std::string message, std::string report = {}) {
    ReadResult result;
    result.status = status;
    result.message = std::move(message);
    result.report = std::move(report);
    return result;
}

std::string lineAt(std::uint64_t line) { return "line " + std::to_string(line) + ": "; }

bool startsWithIgnoringCase(std::string_view text, std::string_view lowerCase) {
    if (text.size() < lowerCase.size()) return false;
    for (std::size_t k = 0; k < lowerCase.size(); ++k) {
        const char c = text[k] >= 'A' && text[k] <= 'Z' ? static_cast<char>(text[k] - 'A' + 'a') : text[k];
        if (c != lowerCase[k]) return false;
    }
    return true;
}

bool isTwoNumbers(std::string_view line) {
    std::size_t k = 0;
    for (int number = 0; number < 2; ++number) {
        while (k < line.size() && (line[k] == ' ' || line[k] == '\t')) ++k;
        const std::size_t start = k;
        while (k < line.size() && isDigit(line[k])) ++k;
        if (k == start) return false;
    }
    return k == line.size() || line[k] == ' ' || line[k] == '\t' || line[k] == '\r';
}

// For a file that does not begin with "p": the format its first lines look
// like, as advice; empty when they look like none.
std::string lookalikeAdvice(std::string_view start) {
    if (startsWithIgnoringCase(start, "%%matrixmarket")) return " (it looks like Matrix Market: use --format mtx)";
    constexpr std::size_t kLooked = 64;
    for (std::size_t looked = 0; looked < kLooked && !start.empty(); ++looked) {
        const std::size_t end = std::min(start.find('\n'), start.size());
        const std::string_view line = start.substr(0, end);
        start.remove_prefix(std::min(end + 1, start.size()));
        const std::size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string_view::npos || line[first] == 'c' || line[first] == '#' || line[first] == '%') {
            continue;
        }
        const std::string_view content = line.substr(first);
        if (content.starts_with("p edge") || content.starts_with("p col") || content.starts_with("e ")) {
            return " (it looks like DIMACS: use --format dimacs)";
        }
        if (isTwoNumbers(content)) return " (it looks like a plain edge list: use --format edges)";
        return {};
    }
    return {};
}

std::string headerReport(std::string_view start) {
    if (start.starts_with("\xef\xbb\xbf")) {
        return "the file begins with a UTF-8 byte-order mark; a grf file must begin with the header letter \"p\"";
    }
    return "the file does not begin with the header letter \"p\"" + lookalikeAdvice(start);
}

class GraphBuilder {
public:
    // `bytes` is the input's size where it is known, else 0.
    GraphBuilder(ByteSource& in, const ReadOptions& options, std::uint64_t bytes)
        : in_(in), limits_(options.limits), bytes_(bytes), into_(options.into), strict_(options.strict) {}

    ReadResult run() {
        ReadResult result = readAll();
        result.keptLines = keptLines_;
        result.firstKeptLine = firstKeptLine_;
        return result;
    }

private:
    ReadResult readAll() {
        ReadResult header = readHeader();
        if (!header.ok()) return header;
        // A header may promise more edges than the file holds: trust it only
        // as far as the input's size allows, at 6 bytes an edge line.
        const auto trusted = std::max<std::int64_t>(kTrustedEdges, static_cast<std::int64_t>(bytes_ / 6));
        ends_.reserve(2 * static_cast<std::size_t>(std::min<std::int64_t>(m_, trusted)));
        ReadResult result = readBody();
        if (result.ok() && (edgeLines_ != static_cast<std::uint64_t>(m_) || edgeLines_ == 0)) {
            result = wrongEdgeCount();
        }
        if (!result.ok()) return result;
        if (into_ == ReadInto::EdgeList) {
            result.edges.vertexCount = static_cast<std::uint32_t>(n_);
            result.edges.ends = std::move(ends_);
            return result;
        }
        result.graph = buildGraph(static_cast<std::uint32_t>(n_), ends_.data(), static_cast<std::uint32_t>(m_));
        return result;
    }

    ReadResult readHeader() {
        const int first = in_.get();
        if (first == kEnd) return failure(ReadStatus::NoHeader, "the file is empty");
        if (first != 'p') {
            const std::string_view start(in_.cursor() - 1, static_cast<std::size_t>(in_.limit() - in_.cursor()) + 1);
            return failure(ReadStatus::NoHeader, "the file does not begin with the header letter \"p\"",
                           headerReport(start));
        }
        NumberText written[2];
        skipSpace(in_);
        const std::uint64_t countsLine = in_.line();
        if (scanPair(in_, n_, m_, written) == 0) dimacsHeader_ = in_.peek() == 'e' || in_.peek() == 'c';
        for (int k = 0; k < 2; ++k) {
            const std::int64_t count = k == 0 ? n_ : m_;
            const std::uint32_t limit = k == 0 ? limits_.maxVertices : limits_.maxEdges;
            if (countFits(count, limit)) continue;
            const std::string what = k == 0 ? "the vertex count " : "the edge count ";
            const std::string outside = " is outside 0 .. " + std::to_string(limit);
            return failure(ReadStatus::CountsTooLarge, what + std::to_string(count) + outside,
                           lineAt(countsLine) + what + written[k].shown() + outside);
        }
        return {};
    }

    ReadResult readBody() {
        for (int c = in_.get(); c != kEnd; c = in_.get()) {
            if (c == 'a') {
                ReadResult edge = readEdge();
                if (!edge.ok()) return edge;
            } else if (c == 'c') {
                in_.skipLine();
            } else if (c == 's') {
                scanSingle(in_);
            }
        }
        return {};
    }

    ReadResult readEdge() {
        const std::uint64_t line = in_.line();
        if (n_ == 0) {
            const std::string advice = dimacsHeader_ ? " (the header looks like DIMACS: use --format dimacs)" : "";
            return failure(ReadStatus::NoVertexCount, "Don't know how many vertices\n",
                           lineAt(line) + "Don't know how many vertices" + advice);
        }
        PairText written;
        if (!scanPairFast(in_, u_, v_, written)) {
            const int read = scanPair(in_, u_, v_, slowText_);
            if (read < 2) {
                ReadResult kept = keptValue(line, read);
                if (!kept.ok()) return kept;
            }
            written = {textOf(0, read, u_), textOf(1, read, v_)};
        }
        if (u_ == 0 || v_ == 0) {
            return failure(ReadStatus::EdgeWithZeroEnd,
                           "Edge with problem <" + std::to_string(u_) + ", " + std::to_string(v_) + ">\n",
                           lineAt(line) + "Edge with problem <" + shown(written.first) + ", " +
                               shown(written.second) + ">");
        }
        for (int k = 0; k < 2; ++k) {
            const std::int64_t end = k == 0 ? u_ : v_;
            if (!vertexInRange(end, n_)) {
                return failure(ReadStatus::VertexOutOfRange, "Vertex " + std::to_string(end) + " out of range",
                               lineAt(line) + "Vertex " + shown(k == 0 ? written.first : written.second) +
                                   " out of range");
            }
        }
        ends_.push_back(static_cast<std::uint32_t>(u_));
        ends_.push_back(static_cast<std::uint32_t>(v_));
        if (++edgeLines_ == static_cast<std::uint64_t>(m_) + 1) firstSurplusLine_ = line;
        return {};
    }

    // An edge line with fewer than two readable numbers keeps the previous
    // edge line's values for the rest; with strict reading it is an error.
    ReadResult keptValue(std::uint64_t line, int read) {
        if (keptLines_++ == 0) firstKeptLine_ = line;
        if (!strict_) return {};
        const std::string found = nextWord(in_);
        const std::string what = found.empty() ? "the file ends there" : "\"" + found + "\" is not one";
        const std::string message =
            lineAt(line) + "an edge line needs two numbers; " + (read == 0 ? "the first" : "the second") +
            " cannot be read: " + what;
        return failure(ReadStatus::SyntaxError, message, message);
    }

    // The text of number k of the line: as written when this line read it,
    // else the value it kept.
    std::string_view textOf(int k, int read, std::int64_t value) {
        if (k >= read) slowText_[k].text = std::to_string(value);
        return slowText_[k].text;
    }

    static std::string shown(std::string_view text) {
        return text.size() > NumberText::kKept ? std::string(text.substr(0, NumberText::kKept)) + "..."
                                               : std::string(text);
    }

    ReadResult wrongEdgeCount() const {
        const std::uint64_t line = edgeLines_ > static_cast<std::uint64_t>(m_) ? firstSurplusLine_ : 1;
        std::string counts = std::to_string(m_) + " declared, " + std::to_string(edgeLines_) + " found";
        if (edgeLines_ == 0 && m_ == 0) counts += "; a grf file needs at least one";
        return failure(ReadStatus::WrongEdgeCount, "Wrong number of edges\n",
                       lineAt(line) + "Wrong number of edges (" + counts + ")");
    }

    ByteSource& in_;
    ReadLimits limits_;
    std::uint64_t bytes_;
    ReadInto into_;
    bool strict_;
    std::int64_t n_ = 0;
    std::int64_t m_ = 0;
    bool dimacsHeader_ = false;  // the counts could not be read, and "edge" or "col" stands there
    // An unreadable number keeps its value from the previous edge line; before
    // the first one that value is 0, which reports the line as an edge with a 0 end.
    std::int64_t u_ = 0;
    std::int64_t v_ = 0;
    NumberText slowText_[2];
    std::uint64_t edgeLines_ = 0;
    std::uint64_t firstSurplusLine_ = 0;
    std::uint64_t keptLines_ = 0;
    std::uint64_t firstKeptLine_ = 0;
    // The edges' ends as read; the graph is built from them in one pass at
    // the end, once every list's length is known.
    std::vector<std::uint32_t, ZeroedAllocator<std::uint32_t>> ends_;
    static constexpr std::int64_t kTrustedEdges = std::int64_t{1} << 24;
};

ReadResult readFrom(InputBytes& input, const ReadOptions& options) {
    ByteSource in(input);
    return GraphBuilder(in, options, input.sizeHint()).run();
}

// A read that stopped early read no file: whatever its text read as, the
// failure stands instead. The desktop program keeps a malformed edge list's
// message, which the format prints as it meets the line.
ReadResult withInputFailure(ReadResult result, const InputBytes& input, const ReadOptions& options) {
    if (input.failure().empty() || (result.malformed() && !options.gunzip)) return result;
    freeGraph(result.graph);
    return failure(ReadStatus::CannotOpen, input.failure());
}

ReadOptions optionsOf(ReadLimits limits, ReadInto into) {
    ReadOptions options;
    options.limits = limits;
    options.into = into;
    return options;
}

}  // namespace

ReadResult readGraphFromStream(std::FILE* stream, const ReadOptions& options) {
    InputBytes input(stream, options.gunzip);
    return withInputFailure(readFrom(input, options), input, options);
}

ReadResult readGraphFromText(std::string_view text, const ReadOptions& options) {
    InputBytes input(text, options.gunzip);
    return withInputFailure(readFrom(input, options), input, options);
}

ReadResult readGraphFromStream(std::FILE* stream, ReadLimits limits, ReadInto into) {
    return readGraphFromStream(stream, optionsOf(limits, into));
}

ReadResult readGraphFromText(std::string_view text, ReadLimits limits, ReadInto into) {
    return readGraphFromText(text, optionsOf(limits, into));
}

std::FILE* openInputFile(const std::string& path, ReadResult& refusal) {
    // A folder opens on some systems and fails only at the first read.
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) {
        refusal = failure(ReadStatus::CannotOpen, "cannot read the file: it is a folder");
        return nullptr;
    }
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    if (stream == nullptr) {
        refusal = failure(ReadStatus::CannotOpen, std::string("cannot open the file: ") + std::strerror(errno));
    }
    return stream;
}

ReadResult readGraph(const std::string& path, const ReadOptions& options) {
    ReadResult refusal;
    const OpenFile stream(openInputFile(path, refusal));
    if (stream == nullptr) return refusal;
    return readGraphFromStream(stream.get(), options);
}

ReadResult readGraph(const std::string& path, ReadLimits limits, ReadInto into) {
    return readGraph(path, optionsOf(limits, into));
}

}  // namespace kelpor
