#include "graph/Reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "graph/Input.h"
#include "graph/Pieces.h"
#include "graph/ReadInput.h"
#include "graph/Storage.h"

namespace kelpor {
namespace {

constexpr int kEnd = -1;

// Characters from the input's blocks in order, with one-character
// look-ahead: exactly what the scans of the format need. Counts the line
// feeds it hands out, so that a message can name its line.
//
// A piece parsed alone has no blocks after it: past its end it reports
// kEnd and remembers that it looked, since what lies there is unknown
// unless the piece ends the input.
class ByteSource {
public:
    explicit ByteSource(BlockFeed& feed) : feed_(&feed) {}
    ByteSource(const Piece& piece, std::size_t from)
        : cursor_(piece.text.data() + from),
          limit_(piece.text.data() + piece.text.size()),
          blockStart_(piece.text.data()),
          lastPiece_(piece.last) {}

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
    // To a place in the block at hand that another parse has read up to.
    void jumpTo(const char* position, std::uint64_t lineFeeds) {
        cursor_ = position;
        lineFeeds_ = lineFeeds;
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

    // Up to `bytes` bytes from the cursor on, or fewer once `lineFeeds` line
    // feeds are among them, for a message about them: they are consumed, but
    // the read has not come up to the input's end for looking at them.
    std::string take(std::size_t bytes, std::size_t lineFeeds) {
        const bool reachedEnd = reachedEnd_;
        std::string taken;
        while (taken.size() < bytes && lineFeeds != 0) {
            const int c = get();
            if (c == kEnd) break;
            taken.push_back(static_cast<char>(c));
            lineFeeds -= c == '\n';
        }
        reachedEnd_ = reachedEnd;
        return taken;
    }

    // The line of the next character, counted from 1.
    std::uint64_t line() const { return lineFeeds_ + 1; }
    std::uint64_t lineFeeds() const { return lineFeeds_; }

    // Blocks entered so far, and where the one at hand starts.
    std::uint64_t blocks() const { return blocks_; }
    const char* blockStart() const { return blockStart_; }

    // Whether a read asked for bytes past the input's end.
    bool reachedEnd() const { return reachedEnd_; }
    // Whether a piece parsed alone asked for bytes past its own end.
    bool touchedPieceEnd() const { return touchedPieceEnd_; }

private:
    bool refill() {
        if (feed_ == nullptr) {
            (lastPiece_ ? reachedEnd_ : touchedPieceEnd_) = true;
            return false;
        }
        std::string_view block;
        while (feed_->next(block)) {
            ++blocks_;
            if (block.empty()) continue;
            cursor_ = blockStart_ = block.data();
            limit_ = cursor_ + block.size();
            return true;
        }
        reachedEnd_ = true;
        return false;
    }

    BlockFeed* feed_ = nullptr;
    const char* cursor_ = nullptr;
    const char* limit_ = nullptr;
    const char* blockStart_ = nullptr;
    std::uint64_t lineFeeds_ = 0;
    std::uint64_t blocks_ = 0;
    bool lastPiece_ = false;
    bool reachedEnd_ = false;
    bool touchedPieceEnd_ = false;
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

// Reads a run of up to 18 digits at p, so that it cannot saturate. Null
// unless a byte that is no digit follows among the bytes at hand.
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

// The common line "<space> digits <space> digits", read straight from the
// bytes at hand with the result scanPair would give. False, with nothing
// consumed, for any other shape or one that runs past those bytes: then
// scanPair reads it. The white space after the numbers, which "%d%d\n"
// skips, is left to the body, which passes over it alike.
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
    a = first;
    b = second;
    in.advanceTo(p, lineFeeds);
    return true;
}

// "%d%d": stops at the first number it cannot read. Returns how many it read.
int scanPair(ByteSource& in, std::int64_t& a, std::int64_t& b, NumberText written[2]) {
    if (!scanNumber(in, a, &written[0])) return 0;
    if (!scanNumber(in, b, &written[1])) return 1;
    return 2;
}

void scanSingle(ByteSource& in) {
    std::int64_t ignored = 0;
    scanNumber(in, ignored);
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

// How much of a file without its header letter is looked at for advice.
constexpr std::size_t kLookedLines = 64;
constexpr std::size_t kLookedBytes = std::size_t{1} << 20;

// For a file that does not begin with "p": the format its first lines look
// like, as advice; empty when they look like none.
std::string lookalikeAdvice(std::string_view start) {
    switch (formatLookedLike(start).value_or(InputFormat::Grf)) {
        case InputFormat::Mtx: return " (it looks like Matrix Market: use --format mtx)";
        case InputFormat::Dimacs: return " (it looks like DIMACS: use --format dimacs)";
        case InputFormat::Edges: return " (it looks like a plain edge list: use --format edges)";
        default: return {};
    }
}

std::string headerReport(std::string_view start) {
    if (start.starts_with("\xef\xbb\xbf")) {
        return "the file begins with a UTF-8 byte-order mark; a grf file must begin with the header letter \"p\"";
    }
    return "the file does not begin with the header letter \"p\"" + lookalikeAdvice(start);
}

std::string shown(std::string_view text) {
    return text.size() > NumberText::kKept ? std::string(text.substr(0, NumberText::kKept)) + "..." : std::string(text);
}

// What the header says, which the parse of every piece needs.
struct GrfHeader {
    std::int64_t n = 0;
    std::int64_t m = 0;
    bool dimacsHeader = false;  // the counts could not be read, and "edge" or "col" stands there
    bool strict = false;
    bool textOnly = false;
};

ReadResult readHeader(ByteSource& in, const ReadLimits& limits, GrfHeader& header) {
    const int first = in.get();
    if (first == kEnd) return failure(ReadStatus::NoHeader, "the file is empty");
    if (first != 'p') {
        const std::string start = static_cast<char>(first) + in.take(kLookedBytes - 1, kLookedLines);
        return failure(ReadStatus::NoHeader, "the file does not begin with the header letter \"p\"",
                       headerReport(start));
    }
    NumberText written[2];
    skipSpace(in);
    const std::uint64_t countsLine = in.line();
    if (scanPair(in, header.n, header.m, written) == 0) header.dimacsHeader = in.peek() == 'e' || in.peek() == 'c';
    for (int k = 0; k < 2; ++k) {
        const std::int64_t count = k == 0 ? header.n : header.m;
        const std::uint32_t limit = k == 0 ? limits.maxVertices : limits.maxEdges;
        if (countFits(count, limit)) continue;
        const std::string what = k == 0 ? "the vertex count " : "the edge count ";
        const std::string outside = " is outside 0 .. " + std::to_string(limit);
        return failure(ReadStatus::CountsTooLarge, what + std::to_string(count) + outside,
                       lineAt(countsLine) + what + written[k].shown() + outside);
    }
    return {};
}

// What the body carries from one edge line to the next.
struct GrfState {
    // An unreadable number keeps its value from the previous edge line; before
    // the first one that value is 0, which reports the line as an edge with a
    // 0 end. A piece parsed alone knows neither value until it reads one.
    std::int64_t u = 0;
    std::int64_t v = 0;
    bool uKnown = true;
    bool vKnown = true;
    std::uint64_t edgeLines = 0;
    std::uint64_t firstSurplusLine = 0;
    std::uint64_t keptLines = 0;
    std::uint64_t firstKeptLine = 0;
};

// A piece as a thread parsed it alone, from `from` up to `stop`: its end, or
// the start of the first line it could not read without what came before
// (a value an unreadable number keeps, a line that runs past its end, an
// error, whose message needs the true line).
struct GrfPiece {
    PieceEnds ends;
    GrfState state;              // counted from the piece: its first line is line 1
    std::size_t from = 0;
    std::size_t quietEnd = 0;    // its first "a", "c" or "s" at or after `from`: before it, the parse did nothing
    std::size_t stop = 0;
    std::uint64_t lineFeeds = 0;  // from `from` to `stop`

    void clear() {
        ends.clear();
        state = GrfState{};
        state.uKnown = state.vKnown = false;
    }
};

constexpr std::uint64_t kNever = ~std::uint64_t{0};

// The reader that goes through the input in order and the pieces it takes
// from the threads that parsed them ahead.
struct GrfJoin {
    ReadInput& input;
    PieceWork<GrfPiece>& work;
};

// The body after the header. On the reading thread it reads to the end of
// the input, joining what the threads parsed ahead where that is its own;
// on a piece alone it reads as far as it can without the pieces before.
template <class Ends>
class GrfBody {
public:
    GrfBody(ByteSource& in, const GrfHeader& header, GrfState& state, Ends& ends, bool alone)
        : in_(in),
          header_(header),
          state_(state),
          ends_(ends),
          alone_(alone),
          vertices_(static_cast<std::uint64_t>(header.n)),
          surplusAt_(alone ? kNever : static_cast<std::uint64_t>(header.m) + 1) {}

    void joinWith(const GrfJoin* join) { join_ = join; }

    // The failure that ends the read, or Ok at its end (alone: where the piece stops).
    ReadResult run() {
        for (;;) {
            if (join_ != nullptr && in_.blocks() != joinedBlocks_) {
                joinedBlocks_ = in_.blocks();
                joinPiece();
            }
            if (in_.cursor() == in_.limit()) {
                if (alone_) return stopAt(in_.cursor(), in_.lineFeeds());
                if (in_.peek() == kEnd) return {};
                continue;
            }
            fastSteps();
            if (in_.cursor() == in_.limit()) continue;
            ReadResult step = slowStep();
            if (stopped_ || !step.ok()) return step;
        }
    }

    std::size_t quietEnd() const { return static_cast<std::size_t>((quietSeen_ ? quietEnd_ : in_.limit()) - in_.blockStart()); }
    std::size_t stop() const { return static_cast<std::size_t>(stop_ - in_.blockStart()); }
    std::uint64_t stopLineFeeds() const { return stopLineFeeds_; }

private:
    // The common bytes, straight from the bytes at hand: line feeds, bytes
    // that mean nothing, comments that end among them, and edge lines of two
    // short numbers in range. Stops at the end of those bytes or at one the
    // general step must read.
    void fastSteps() {
        const char* p = in_.cursor();
        const char* const limit = in_.limit();
        std::uint64_t lineFeeds = 0;
        while (p < limit) {
            const char c = *p;
            if (c == 'a' || c == 'c' || c == 's') {
                if (!quietSeen_) {
                    quietSeen_ = true;
                    quietEnd_ = p;
                }
                if (c == 'a') {
                    const char* after = fastEdge(p + 1, limit, lineFeeds);
                    if (after == nullptr) break;
                    p = after;
                    continue;
                }
                if (c == 's') break;
                const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(limit - p));
                if (lf == nullptr) break;
                p = static_cast<const char*>(lf) + 1;
                ++lineFeeds;
                continue;
            }
            // A NUL the read refuses is a step too: a piece's parse has done something there.
            if (c == '\0' && header_.textOnly) {
                if (!quietSeen_) {
                    quietSeen_ = true;
                    quietEnd_ = p;
                }
                break;
            }
            lineFeeds += c == '\n';
            ++p;
        }
        in_.advanceTo(p, lineFeeds);
    }

    // An edge line after its "a", when it is the common one; else null.
    const char* fastEdge(const char* p, const char* limit, std::uint64_t& lineFeeds) {
        std::uint64_t feeds = 0;
        std::int64_t u = 0;
        std::int64_t v = 0;
        p = skipScanSpace(p, limit, feeds);
        if ((p = scanShortDigits(p, limit, u)) == nullptr) return nullptr;
        p = skipScanSpace(p, limit, feeds);
        if ((p = scanShortDigits(p, limit, v)) == nullptr) return nullptr;
        // Vertices compare unsigned from 0: a 0 end is out of range too.
        if (static_cast<std::uint64_t>(u - 1) >= vertices_ || static_cast<std::uint64_t>(v - 1) >= vertices_ ||
            state_.edgeLines + 1 == surplusAt_) {
            return nullptr;
        }
        ends_.push_back(static_cast<std::uint32_t>(u));
        ends_.push_back(static_cast<std::uint32_t>(v));
        state_.u = u;
        state_.v = v;
        state_.uKnown = state_.vKnown = true;
        ++state_.edgeLines;
        lineFeeds += feeds;
        return p;
    }

    // The letter at the cursor, read by the format's scans.
    ReadResult slowStep() {
        const char* at = in_.cursor();
        const std::uint64_t lineFeedsAt = in_.lineFeeds();
        const GrfState before = state_;
        ReadResult result;
        const int c = in_.get();
        if (c == 'a') {
            result = readEdge();
        } else if (c == 'c') {
            in_.skipLine();
        } else if (c == 's') {
            scanSingle(in_);
        } else if (c == '\0' && header_.textOnly) {
            result = nulByte(in_.line());
        }
        if (alone_ && (in_.touchedPieceEnd() || !result.ok())) {
            state_ = before;
            return stopAt(at, lineFeedsAt);
        }
        return result;
    }

    static ReadResult nulByte(std::uint64_t line) {
        const std::string message = lineAt(line) + "a NUL byte: the file is not text";
        return failure(ReadStatus::SyntaxError, message, message);
    }

    ReadResult stopAt(const char* at, std::uint64_t lineFeeds) {
        stopped_ = true;
        stop_ = at;
        stopLineFeeds_ = lineFeeds;
        return {};
    }

    ReadResult readEdge() {
        const std::uint64_t line = in_.line();
        if (header_.n == 0) {
            const std::string advice =
                header_.dimacsHeader ? " (the header looks like DIMACS: use --format dimacs)" : "";
            return failure(ReadStatus::NoVertexCount, "Don't know how many vertices\n",
                           lineAt(line) + "Don't know how many vertices" + advice);
        }
        PairText written;
        if (scanPairFast(in_, state_.u, state_.v, written)) {
            state_.uKnown = state_.vKnown = true;
        } else {
            const int read = scanPair(in_, state_.u, state_.v, slowText_);
            state_.uKnown = state_.uKnown || read >= 1;
            state_.vKnown = state_.vKnown || read == 2;
            // Past a piece's end the numbers may go on: that piece stops here.
            if (in_.touchedPieceEnd()) return {};
            if (read < 2) {
                ReadResult kept = keptValue(line, read);
                if (!kept.ok()) return kept;
            }
            written = {textOf(0, read, state_.u), textOf(1, read, state_.v)};
        }
        if (state_.u == 0 || state_.v == 0) {
            return failure(ReadStatus::EdgeWithZeroEnd,
                           "Edge with problem <" + std::to_string(state_.u) + ", " + std::to_string(state_.v) + ">\n",
                           lineAt(line) + "Edge with problem <" + shown(written.first) + ", " +
                               shown(written.second) + ">");
        }
        for (int k = 0; k < 2; ++k) {
            const std::int64_t end = k == 0 ? state_.u : state_.v;
            if (!vertexInRange(end, header_.n)) {
                return failure(ReadStatus::VertexOutOfRange, "Vertex " + std::to_string(end) + " out of range",
                               lineAt(line) + "Vertex " + shown(k == 0 ? written.first : written.second) +
                                   " out of range");
            }
        }
        ends_.push_back(static_cast<std::uint32_t>(state_.u));
        ends_.push_back(static_cast<std::uint32_t>(state_.v));
        if (++state_.edgeLines == surplusAt_) state_.firstSurplusLine = line;
        return {};
    }

    // An edge line with fewer than two readable numbers keeps the previous
    // edge line's values for the rest; with strict reading it is an error.
    // A piece parsed alone that does not know those values cannot go on.
    ReadResult keptValue(std::uint64_t line, int read) {
        if (header_.textOnly && in_.peek() == '\0') return nulByte(in_.line());
        if ((read == 0 && !state_.uKnown) || !state_.vKnown) return failure(ReadStatus::SyntaxError, "");
        if (state_.keptLines++ == 0) state_.firstKeptLine = line;
        if (!header_.strict) return {};
        const std::string found = nextWord(in_);
        const std::string what = found.empty() ? "the file ends there" : "\"" + found + "\" is not one";
        const std::string message = lineAt(line) + "an edge line needs two numbers; " +
                                    (read == 0 ? "the first" : "the second") + " cannot be read: " + what;
        return failure(ReadStatus::SyntaxError, message, message);
    }

    // The text of number k of the line: as written when this line read it,
    // else the value it kept.
    std::string_view textOf(int k, int read, std::int64_t value) {
        if (k >= read) slowText_[k].text = std::to_string(value);
        return slowText_[k].text;
    }

    // Where the reader stands at the start of a piece (or, after a scan that
    // ran into it, a little way in), a thread's parse of that piece is the
    // reader's own if it began no later and did nothing before that place;
    // then the reader takes it and goes on where it stopped.
    void joinPiece() {
        const Piece& piece = join_->input.currentPiece();
        const std::size_t at = static_cast<std::size_t>(in_.cursor() - in_.blockStart());
        const GrfPiece* ahead = join_->work.resultFor(piece.index, join_->input.whileWaiting());
        if (ahead == nullptr || ahead->from > at || ahead->quietEnd < at || holdsSurplusLine(*ahead)) return;
        take(*ahead, at);
    }

    // The line of the first edge past the count is known only by reading.
    bool holdsSurplusLine(const GrfPiece& ahead) const {
        return state_.edgeLines < surplusAt_ && state_.edgeLines + ahead.state.edgeLines >= surplusAt_;
    }

    void take(const GrfPiece& ahead, std::size_t at) {
        const char* start = in_.blockStart();
        const std::uint64_t lineFeedsAtFrom =
            in_.lineFeeds() - static_cast<std::uint64_t>(std::count(start + ahead.from, start + at, '\n'));
        ends_.insert(ends_.end(), ahead.ends.begin(), ahead.ends.end());
        state_.edgeLines += ahead.state.edgeLines;
        if (ahead.state.keptLines != 0) {
            if (state_.keptLines == 0) state_.firstKeptLine = lineFeedsAtFrom + ahead.state.firstKeptLine;
            state_.keptLines += ahead.state.keptLines;
        }
        if (ahead.state.uKnown) state_.u = ahead.state.u;
        if (ahead.state.vKnown) state_.v = ahead.state.v;
        in_.jumpTo(start + ahead.stop, lineFeedsAtFrom + ahead.lineFeeds);
    }

    ByteSource& in_;
    const GrfHeader& header_;
    GrfState& state_;
    Ends& ends_;
    const bool alone_;
    const std::uint64_t vertices_;
    // The edge line whose line the count's message names: one past the count.
    const std::uint64_t surplusAt_;
    NumberText slowText_[2];
    const GrfJoin* join_ = nullptr;
    std::uint64_t joinedBlocks_ = 0;
    bool quietSeen_ = false;
    const char* quietEnd_ = nullptr;
    bool stopped_ = false;
    const char* stop_ = nullptr;
    std::uint64_t stopLineFeeds_ = 0;
};

void parseAlone(const Piece& piece, std::size_t from, const GrfHeader& header, GrfPiece& out) {
    ByteSource in(piece, from);
    GrfBody<PieceEnds> body(in, header, out.state, out.ends, true);
    body.run();
    out.from = from;
    out.quietEnd = body.quietEnd();
    out.stop = body.stop();
    out.lineFeeds = body.stopLineFeeds();
}

using EdgeArray = std::vector<std::uint32_t, ZeroedAllocator<std::uint32_t>>;

ReadResult wrongEdgeCount(const GrfHeader& header, const GrfState& state) {
    const auto m = static_cast<std::uint64_t>(header.m);
    const std::uint64_t line = state.edgeLines > m ? state.firstSurplusLine : 1;
    std::string counts = std::to_string(header.m) + " declared, " + std::to_string(state.edgeLines) + " found";
    if (state.edgeLines == 0 && header.m == 0) counts += "; a grf file needs at least one";
    if (header.dimacsHeader) counts += "; the header looks like DIMACS: use --format dimacs";
    return failure(ReadStatus::WrongEdgeCount, "Wrong number of edges\n",
                   lineAt(line) + "Wrong number of edges (" + counts + ")");
}

// A header may promise more edges than the file holds: it is trusted only
// as far as the input's size allows, at 6 bytes an edge line.
void reserveEdges(EdgeArray& ends, const GrfHeader& header, std::uint64_t bytes) {
    constexpr std::int64_t kTrustedEdges = std::int64_t{1} << 24;
    const auto trusted = std::max<std::int64_t>(kTrustedEdges, static_cast<std::int64_t>(bytes / 6));
    ends.reserve(2 * static_cast<std::size_t>(std::min<std::int64_t>(header.m, trusted)));
}

// The body on the reading thread, with threads that parse pieces ahead
// where the input comes in pieces.
ReadResult readBody(ByteSource& in, ReadInput& input, const GrfHeader& header, GrfState& state, EdgeArray& ends) {
    GrfBody<EdgeArray> body(in, header, state, ends, false);
    if (input.pieces() == nullptr || input.parsers() == 0 || in.reachedEnd()) return body.run();
    const std::size_t window = 2 * std::size_t{input.parsers()} + 2;
    PieceWork<GrfPiece> work(*input.pieces(), input.parsers(), window, input.tuning().threadsParseEveryPiece);
    input.onPassed([&work](std::uint64_t index) { work.passed(index); });
    struct Unhook {
        ReadInput& input;
        ~Unhook() { input.onPassed(nullptr); }
    } unhook{input};
    const std::size_t from = static_cast<std::size_t>(in.cursor() - in.blockStart());
    const PrefaultedArray prefault(ends.data(), ends.capacity() * sizeof(std::uint32_t), input.sizeHint());
    work.start(input.currentPiece().index, from, [&header, prefault](const Piece& piece, std::size_t at, GrfPiece& out) {
        prefault.forPiece(piece);
        parseAlone(piece, at, header, out);
    });
    const GrfJoin join{input, work};
    body.joinWith(&join);
    return body.run();
}

ReadResult readAll(ByteSource& in, ReadInput& input, const ReadOptions& options, GrfState& state) {
    GrfHeader header;
    header.strict = options.strict;
    header.textOnly = options.textOnly;
    ReadResult result = readHeader(in, options.limits, header);
    if (!result.ok()) return result;
    EdgeArray ends;
    reserveEdges(ends, header, input.sizeHint());
    result = readBody(in, input, header, state, ends);
    const auto m = static_cast<std::uint64_t>(header.m);
    if (result.ok() && (state.edgeLines != m || state.edgeLines == 0)) result = wrongEdgeCount(header, state);
    if (!result.ok()) return result;
    if (options.into == ReadInto::EdgeList) {
        result.edges.vertexCount = static_cast<std::uint32_t>(header.n);
        result.edges.ends = std::move(ends);
        return result;
    }
    result.graph = buildGraph(static_cast<std::uint32_t>(header.n), ends.data(), static_cast<std::uint32_t>(m));
    return result;
}

// A read that stopped early read no file: whatever its text read as, the
// failure stands instead, once the read has come up to it. The desktop
// program keeps a malformed edge list's message, which the format prints as
// it meets the line.
ReadResult withInputFailure(ReadResult result, const ByteSource& in, const ReadInput& input,
                            const ReadOptions& options) {
    if (!in.reachedEnd() || (result.malformed() && !options.gunzip)) return result;
    std::string reason = input.failure();
    if (reason.empty()) return result;
    freeGraph(result.graph);
    return failure(ReadStatus::CannotOpen, std::move(reason));
}

ReadResult readFrom(ReadInput& input, const ReadOptions& options) {
    ByteSource in(input.feed());
    GrfState state;
    ReadResult result;
    try {
        result = readAll(in, input, options, state);
    } catch (const ReadStopped&) {
        return failure(ReadStatus::Stopped, "the read was stopped before the end of the input");
    }
    result.keptLines = state.keptLines;
    result.firstKeptLine = state.firstKeptLine;
    return withInputFailure(std::move(result), in, input, options);
}

ReadOptions optionsOf(ReadLimits limits, ReadInto into) {
    ReadOptions options;
    options.limits = limits;
    options.into = into;
    return options;
}

}  // namespace

ReadResult readGraphFromStream(std::FILE* stream, const ReadOptions& options, const ReadTuning& tuning) {
    ReadInput input(stream, options, tuning);
    return readFrom(input, options);
}

ReadResult readGraphFromText(std::string_view text, const ReadOptions& options, const ReadTuning& tuning) {
    ReadInput input(text, options, tuning);
    return readFrom(input, options);
}

ReadResult readGraphFromStream(std::FILE* stream, const ReadOptions& options) {
    return readGraphFromStream(stream, options, ReadTuning{});
}

ReadResult readGraphFromText(std::string_view text, const ReadOptions& options) {
    return readGraphFromText(text, options, ReadTuning{});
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
