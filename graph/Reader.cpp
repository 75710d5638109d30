#include "graph/Reader.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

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
    GraphBuilder(ByteSource& in, ReadLimits limits) : in_(in), limits_(limits) {}

    ReadResult run() {
        if (in_.get() != 'p') {
            return failure(ReadStatus::NoHeader, "the file does not begin with the header letter \"p\"");
        }
        std::int64_t n = 0;
        std::int64_t m = 0;
        scanPair(in_, n, m);
        if (!countFits(n, limits_.maxVertices) || !countFits(m, limits_.maxEdges)) {
            return failure(ReadStatus::CountsTooLarge, countsMessage(n, m, limits_));
        }
        n_ = n;
        graph_ = createGraph(static_cast<std::uint32_t>(n), static_cast<std::uint32_t>(m));
        try {
            heads_ = allocArray<HalfEdge*>(static_cast<std::uint64_t>(n));
            ReadResult result = readBody();
            installLists();
            if (result.ok() && (edgeLines_ != static_cast<std::uint64_t>(m) || edgeLines_ == 0)) {
                result = failure(ReadStatus::WrongEdgeCount, "Wrong number of edges\n");
            }
            if (!result.ok()) {
                freeGraph(graph_);
                return result;
            }
            result.graph = graph_;
            return result;
        } catch (...) {
            installLists();
            freeGraph(graph_);
            throw;
        }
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
        addBatch();
        return {};
    }

    ReadResult readEdge() {
        if (n_ == 0) return failure(ReadStatus::NoVertexCount, "Don't know how many vertices\n");
        scanPair(in_, u_, v_);
        if (u_ == 0 || v_ == 0) {
            return failure(ReadStatus::EdgeWithZeroEnd,
                           "Edge with problem <" + std::to_string(u_) + ", " + std::to_string(v_) + ">\n");
        }
        for (std::int64_t end : {u_, v_}) {
            if (!vertexInRange(end, n_)) {
                return failure(ReadStatus::VertexOutOfRange, "Vertex " + std::to_string(end) + " out of range");
            }
        }
        queueEdge(static_cast<std::uint32_t>(u_), static_cast<std::uint32_t>(v_));
        ++edgeLines_;
        return {};
    }

    // The lists are built on an array of list heads apart from the vertex
    // records, and in batches after the heads of a whole batch have been
    // fetched: on a large graph every edge touches two random vertices, and
    // a compact array with fetches in flight keeps the reader from waiting
    // on memory. The lists and their order are those addEdge would build.
    void queueEdge(std::uint32_t u, std::uint32_t v) {
        batch_[batchSize_++] = {u, v};
        __builtin_prefetch(&heads_[u - 1], 1);
        __builtin_prefetch(&heads_[v - 1], 1);
        if (batchSize_ == kBatch) addBatch();
    }

    void addBatch() {
        for (std::size_t k = 0; k < batchSize_; ++k) {
            const auto [u, v] = batch_[k];
            addEdgeAt(heads_[u - 1], heads_[v - 1], u, v);
        }
        batchSize_ = 0;
    }

    // Hands the lists to the vertices, so that the graph owns them.
    void installLists() noexcept {
        if (heads_ == nullptr) return;
        for (std::uint32_t v = 0; v < graph_->vertexCount; ++v) graph_->vertices[v].edges = heads_[v];
        releaseBlock(heads_);
        heads_ = nullptr;
    }

    ByteSource& in_;
    ReadLimits limits_;
    GraphData* graph_ = nullptr;
    std::int64_t n_ = 0;
    // An unreadable number keeps its value from the previous edge line; before
    // the first one that value is 0, which reports the line as an edge with a 0 end.
    std::int64_t u_ = 0;
    std::int64_t v_ = 0;
    std::uint64_t edgeLines_ = 0;
    static constexpr std::size_t kBatch = 128;
    std::pair<std::uint32_t, std::uint32_t> batch_[kBatch];
    std::size_t batchSize_ = 0;
    HalfEdge** heads_ = nullptr;
};

}  // namespace

ReadResult readGraphFromStream(std::FILE* stream, ReadLimits limits) {
    ByteSource in(stream);
    return GraphBuilder(in, limits).run();
}

ReadResult readGraphFromText(std::string_view text, ReadLimits limits) {
    ByteSource in(text);
    return GraphBuilder(in, limits).run();
}

ReadResult readGraph(const std::string& path, ReadLimits limits) {
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    if (stream == nullptr) return failure(ReadStatus::CannotOpen, "cannot open the file");
    struct Closer {
        std::FILE* f;
        ~Closer() { std::fclose(f); }
    } closer{stream};
    ReadResult result = readGraphFromStream(stream, limits);
    // A read error (a folder, a failing disk) is not the end of the file.
    if (std::ferror(stream) != 0 && !result.malformed()) {
        freeGraph(result.graph);
        return failure(ReadStatus::CannotOpen, "cannot read the file");
    }
    return result;
}

bool loadGraph(GraphData*& current, const std::string& path) {
    current = nullptr;
    ReadResult result = readGraph(path, kDesktopLimits);
    if (result.malformed()) {
        std::fputs(result.message.c_str(), stdout);
        std::fflush(stdout);
        std::exit(1);
    }
    current = result.graph;
    return current != nullptr;
}

}  // namespace kelpor
