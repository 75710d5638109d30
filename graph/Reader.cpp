#include "graph/Reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "graph/Storage.h"

namespace kelpor {
namespace {

constexpr int kEnd = -1;

// Buffered characters from a stream or from memory, with one-character
// look-ahead: exactly what the scans of the format need.
class ByteSource {
public:
    explicit ByteSource(std::FILE* stream) : stream_(stream), buffer_(new char[kSize]) {}
    explicit ByteSource(std::string_view text)
        : cursor_(text.data()), limit_(text.data() + text.size()) {}

    int peek() {
        if (cursor_ == limit_ && !refill()) return kEnd;
        return static_cast<unsigned char>(*cursor_);
    }
    int get() {
        int c = peek();
        if (c != kEnd) ++cursor_;
        return c;
    }
    // The bytes at hand without a refill, for scans that can do without one.
    const char* cursor() const { return cursor_; }
    const char* limit() const { return limit_; }
    void advanceTo(const char* position) { cursor_ = position; }

    // Skips to just past the next line feed, or to the end.
    void skipLine() {
        for (;;) {
            if (cursor_ == limit_ && !refill()) return;
            const void* lf = std::memchr(cursor_, '\n', static_cast<std::size_t>(limit_ - cursor_));
            if (lf != nullptr) {
                cursor_ = static_cast<const char*>(lf) + 1;
                return;
            }
            cursor_ = limit_;
        }
    }

private:
    static constexpr std::size_t kSize = 1 << 20;

    bool refill() {
        if (stream_ == nullptr) return false;
        std::size_t got = std::fread(buffer_.get(), 1, kSize, stream_);
        cursor_ = buffer_.get();
        limit_ = cursor_ + got;
        return got != 0;
    }

    std::FILE* stream_ = nullptr;
    std::unique_ptr<char[]> buffer_;
    const char* cursor_ = nullptr;
    const char* limit_ = nullptr;
};

bool isScanSpace(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void skipSpace(ByteSource& in) {
    while (isScanSpace(in.peek())) in.get();
}

// One "%d": white space skipped, an optional sign, then digits. Like the C
// scan, a sign without digits is consumed and the number is not read. A
// number beyond 64 bits saturates; any value outside 32 bits is out of range
// for every use the format has, so nothing depends on its exact size.
bool scanNumber(ByteSource& in, std::int64_t& out) {
    skipSpace(in);
    int c = in.peek();
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        in.get();
        c = in.peek();
    }
    if (c < '0' || c > '9') return false;
    constexpr std::int64_t kCap = INT64_C(999999999999999999);
    std::int64_t value = 0;
    while (c >= '0' && c <= '9') {
        const int digit = c - '0';
        value = value > (kCap - digit) / 10 ? kCap : value * 10 + digit;
        in.get();
        c = in.peek();
    }
    out = negative ? -value : value;
    return true;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a run of up to 18 digits at p, so that it cannot saturate.
const char* scanShortDigits(const char* p, const char* limit, std::int64_t& value) {
    const char* start = p;
    value = 0;
    while (p < limit && isDigit(*p) && p - start < 18) value = value * 10 + (*p++ - '0');
    return p == start || p == limit || isDigit(*p) ? nullptr : p;
}

const char* skipScanSpace(const char* p, const char* limit) {
    while (p < limit && isScanSpace(static_cast<unsigned char>(*p))) ++p;
    return p;
}

// The common line "<space> digits <space> digits <space>", read straight from
// the bytes at hand with the result scanPair would give. False, with nothing
// consumed, for any other shape or one that runs past those bytes: then
// scanPair reads it.
bool scanPairFast(ByteSource& in, std::int64_t& a, std::int64_t& b) {
    const char* limit = in.limit();
    const char* p = skipScanSpace(in.cursor(), limit);
    std::int64_t first = 0;
    std::int64_t second = 0;
    if ((p = scanShortDigits(p, limit, first)) == nullptr) return false;
    p = skipScanSpace(p, limit);
    if ((p = scanShortDigits(p, limit, second)) == nullptr) return false;
    p = skipScanSpace(p, limit);
    if (p == limit) return false;
    a = first;
    b = second;
    in.advanceTo(p);
    return true;
}

// "%d%d\n": stops at the first number it cannot read.
void scanPair(ByteSource& in, std::int64_t& a, std::int64_t& b) {
    if (!scanNumber(in, a)) return;
    if (!scanNumber(in, b)) return;
    skipSpace(in);
}

void scanSingle(ByteSource& in) {
    std::int64_t ignored = 0;
    if (scanNumber(in, ignored)) skipSpace(in);
}

// Counts compare unsigned in the format, so a negative count is too large.
bool countFits(std::int64_t count, std::uint32_t limit) {
    return count >= 0 && count <= static_cast<std::int64_t>(limit);
}

bool vertexInRange(std::int64_t vertex, std::int64_t n) { return vertex >= 1 && vertex <= n; }

ReadResult failure(ReadStatus status, std::string message) {
    ReadResult result;
    result.status = status;
    result.message = std::move(message);
    return result;
}

std::string countsMessage(std::int64_t n, std::int64_t m, ReadLimits limits) {
    if (!countFits(n, limits.maxVertices)) {
        return "the vertex count " + std::to_string(n) + " is outside 0 .. " +
               std::to_string(limits.maxVertices);
    }
    return "the edge count " + std::to_string(m) + " is outside 0 .. " +
           std::to_string(limits.maxEdges);
}

class GraphBuilder {
public:
    // `bytes` is the input's size where it is known, else 0.
    GraphBuilder(ByteSource& in, ReadLimits limits, std::uint64_t bytes, ReadInto into)
        : in_(in), limits_(limits), bytes_(bytes), into_(into) {}

    ReadResult run() {
        const int first = in_.get();
        if (first == kEnd) return failure(ReadStatus::NoHeader, "the file is empty");
        if (first != 'p') {
            return failure(ReadStatus::NoHeader, "the file does not begin with the header letter \"p\"");
        }
        std::int64_t n = 0;
        std::int64_t m = 0;
        scanPair(in_, n, m);
        if (!countFits(n, limits_.maxVertices) || !countFits(m, limits_.maxEdges)) {
            return failure(ReadStatus::CountsTooLarge, countsMessage(n, m, limits_));
        }
        n_ = n;
        // A header may promise more edges than the file holds: trust it only
        // as far as the input's size allows, at 6 bytes an edge line.
        const auto trusted = std::max<std::int64_t>(kTrustedEdges, static_cast<std::int64_t>(bytes_ / 6));
        ends_.reserve(2 * static_cast<std::size_t>(std::min<std::int64_t>(m, trusted)));
        ReadResult result = readBody();
        if (result.ok() && (edgeLines_ != static_cast<std::uint64_t>(m) || edgeLines_ == 0)) {
            result = failure(ReadStatus::WrongEdgeCount, "Wrong number of edges\n");
        }
        if (!result.ok()) return result;
        if (into_ == ReadInto::EdgeList) {
            result.edges.vertexCount = static_cast<std::uint32_t>(n);
            result.edges.ends = std::move(ends_);
            return result;
        }
        result.graph = buildGraph(static_cast<std::uint32_t>(n), ends_.data(), static_cast<std::uint32_t>(m));
        return result;
    }

private:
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
        if (n_ == 0) return failure(ReadStatus::NoVertexCount, "Don't know how many vertices\n");
        if (!scanPairFast(in_, u_, v_)) scanPair(in_, u_, v_);
        if (u_ == 0 || v_ == 0) {
            return failure(ReadStatus::EdgeWithZeroEnd,
                           "Edge with problem <" + std::to_string(u_) + ", " + std::to_string(v_) + ">\n");
        }
        for (std::int64_t end : {u_, v_}) {
            if (!vertexInRange(end, n_)) {
                return failure(ReadStatus::VertexOutOfRange, "Vertex " + std::to_string(end) + " out of range");
            }
        }
        ends_.push_back(static_cast<std::uint32_t>(u_));
        ends_.push_back(static_cast<std::uint32_t>(v_));
        ++edgeLines_;
        return {};
    }

    ByteSource& in_;
    ReadLimits limits_;
    std::uint64_t bytes_;
    ReadInto into_;
    std::int64_t n_ = 0;
    // An unreadable number keeps its value from the previous edge line; before
    // the first one that value is 0, which reports the line as an edge with a 0 end.
    std::int64_t u_ = 0;
    std::int64_t v_ = 0;
    std::uint64_t edgeLines_ = 0;
    // The edges' ends as read; the graph is built from them in one pass at
    // the end, once every list's length is known.
    std::vector<std::uint32_t, ZeroedAllocator<std::uint32_t>> ends_;
    static constexpr std::int64_t kTrustedEdges = std::int64_t{1} << 24;
};

}  // namespace

// The size of a regular file behind `stream`, or 0 for a pipe, a terminal
// and the like.
std::uint64_t streamSize(std::FILE* stream) {
    struct stat status {};
    if (fstat(fileno(stream), &status) != 0 || !S_ISREG(status.st_mode)) return 0;
    return static_cast<std::uint64_t>(status.st_size);
}

ReadResult readGraphFromStream(std::FILE* stream, ReadLimits limits, ReadInto into) {
    ByteSource in(stream);
    return GraphBuilder(in, limits, streamSize(stream), into).run();
}

ReadResult readGraphFromText(std::string_view text, ReadLimits limits, ReadInto into) {
    ByteSource in(text);
    return GraphBuilder(in, limits, text.size(), into).run();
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

ReadResult readGraph(const std::string& path, ReadLimits limits, ReadInto into) {
    ReadResult refusal;
    std::FILE* stream = openInputFile(path, refusal);
    if (stream == nullptr) return refusal;
    struct Closer {
        std::FILE* f;
        ~Closer() { std::fclose(f); }
    } closer{stream};
    ReadResult result = readGraphFromStream(stream, limits, into);
    // A read error (a folder, a failing disk) is not the end of the file.
    if (std::ferror(stream) != 0 && !result.malformed()) {
        freeGraph(result.graph);
        return failure(ReadStatus::CannotOpen, "cannot read the file");
    }
    return result;
}

}  // namespace kelpor
