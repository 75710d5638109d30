#include "graph/Formats.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "graph/Input.h"
#include "graph/Pieces.h"
#include "graph/ReadInput.h"
#include "graph/Storage.h"

namespace kelpor {
namespace {

// The readers' own arrays come from the graph allocator, so that running out
// of memory while reading is reported as it is everywhere else.
template <class T>
using Array = std::vector<T, ZeroedAllocator<T>>;

// Why a read cannot go on; thrown from deep in a line, caught where the read began.
struct Rejection {
    ReadStatus status;
    std::string message;
};

[[noreturn]] void reject(ReadStatus status, std::string message) { throw Rejection{status, std::move(message)}; }

// No line of either format needs nearly as many characters; a comment may
// be longer, and is skipped whatever its length.
constexpr std::size_t kMaxLine = std::size_t{1} << 16;
// Declared counts only size the first reservation, up to this many edges
// or as many as the input's size has room for: a hostile header must not
// claim memory before its lines are there.
constexpr std::uint64_t kMaxReserve = std::uint64_t{1} << 16;
constexpr std::uint64_t kShortestEdgeLine = 4;  // "1 2\n"

struct Line {
    std::string_view text;  // without its line end (LF or CR LF)
    std::uint64_t number = 0;
    bool cut = false;  // longer than kMaxLine: text holds its beginning
};

// The lines of the input's blocks in order. A line is a view into the block
// at hand, or into a copy when it runs from one block into the next; it is
// valid until the next call.
//
// A piece parsed alone has no blocks after it: a line that runs past its
// end is not handed out, since its end is unknown unless the piece ends the
// input.
class LineSource {
public:
    explicit LineSource(BlockFeed& feed) : feed_(&feed) {}
    LineSource(const Piece& piece, std::size_t from)
        : cursor_(piece.text.data() + from),
          limit_(piece.text.data() + piece.text.size()),
          blockStart_(piece.text.data()),
          lastPiece_(piece.last),
          firstOfInput_(piece.index == 0 && from == 0) {}

    bool next(Line& line) {
        if (inLine_) skipPastLineFeed();
        inLine_ = false;
        if (cursor_ == limit_ && !atNextBlock()) return false;
        lineStart_ = cursor_;
        linesBefore_ = lineCount_;
        std::size_t length = 0;
        if (!lineAt(line.text, length)) return false;
        inLine_ = true;
        line.number = ++lineCount_;
        line.cut = length > kMaxLine;
        if (line.cut) line.text = line.text.substr(0, kMaxLine);
        if (!line.cut && line.text.ends_with('\r')) line.text.remove_suffix(1);
        // A byte-order mark before the first line is the editor's, not the file's.
        if (line.number == 1 && firstOfInput_ && line.text.starts_with(kByteOrderMark)) {
            line.text.remove_prefix(kByteOrderMark.size());
        }
        return true;
    }

    // Passes the rest of the line handed out last, so that the cursor stands
    // at the start of the next one, in the next block when this one is done.
    void finishLine() {
        if (inLine_) skipPastLineFeed();
        inLine_ = false;
        if (cursor_ == limit_) refill();
    }

    std::uint64_t lineCount() const { return lineCount_; }
    // Blocks entered so far, where the one at hand starts, and the cursor.
    std::uint64_t blocks() const { return blocks_; }
    const char* blockStart() const { return blockStart_; }
    const char* cursor() const { return cursor_; }
    // To a line start in the block at hand that another parse has read up to.
    void jumpTo(const char* position, std::uint64_t lineCount) {
        cursor_ = position;
        lineCount_ = lineCount;
        inLine_ = false;
    }
    // Where the last line handed out (or the one that could not be) begins,
    // and the lines before it.
    const char* lineStart() const { return lineStart_; }
    std::uint64_t linesBefore() const { return linesBefore_; }

    bool reachedEnd() const { return reachedEnd_; }
    bool touchedPieceEnd() const { return touchedPieceEnd_; }

private:
    static constexpr std::string_view kByteOrderMark = "\xef\xbb\xbf";

    // The line at the cursor, up to kMaxLine + 1 of its characters, and
    // the cursor left at its line feed, or just past what was taken of a
    // longer line. False for a piece alone that holds only its start.
    bool lineAt(std::string_view& text, std::size_t& length) {
        const auto available = static_cast<std::size_t>(limit_ - cursor_);
        const std::size_t window = std::min(available, kMaxLine + 1);
        if (const void* lf = std::memchr(cursor_, '\n', window)) {
            length = static_cast<std::size_t>(static_cast<const char*>(lf) - cursor_);
        } else if (window > kMaxLine) {
            length = window;
        } else if (feed_ == nullptr && !lastPiece_) {
            touchedPieceEnd_ = true;
            return false;
        } else if (feed_ != nullptr) {
            return joinedLine(text, length);
        } else {
            length = available;
        }
        text = std::string_view(cursor_, length);
        cursor_ += length;
        return true;
    }

    // A line that runs from the block at hand into the next ones.
    bool joinedLine(std::string_view& text, std::size_t& length) {
        joined_.assign(cursor_, limit_);
        cursor_ = limit_;
        while (joined_.size() <= kMaxLine && refill()) {
            const auto available = static_cast<std::size_t>(limit_ - cursor_);
            const std::size_t window = std::min(available, kMaxLine + 1 - joined_.size());
            const void* lf = std::memchr(cursor_, '\n', window);
            const std::size_t taken =
                lf != nullptr ? static_cast<std::size_t>(static_cast<const char*>(lf) - cursor_) : window;
            joined_.append(cursor_, taken);
            cursor_ += taken;
            if (lf != nullptr) break;
        }
        length = joined_.size();
        text = joined_;
        return true;
    }

    // A piece alone that ends where a line would start is done, not cut short.
    bool atNextBlock() {
        if (feed_ != nullptr) return refill();
        if (lastPiece_) reachedEnd_ = true;
        return false;
    }

    void skipPastLineFeed() {
        for (;;) {
            if (cursor_ != limit_) {
                if (const void* lf = std::memchr(cursor_, '\n', static_cast<std::size_t>(limit_ - cursor_))) {
                    cursor_ = static_cast<const char*>(lf) + 1;
                    return;
                }
                cursor_ = limit_;
            }
            if (!refill()) return;
        }
    }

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
    const char* lineStart_ = nullptr;
    std::uint64_t linesBefore_ = 0;
    bool lastPiece_ = false;
    bool firstOfInput_ = true;
    bool inLine_ = false;  // the cursor is inside the last line handed out
    bool reachedEnd_ = false;
    bool touchedPieceEnd_ = false;
    std::uint64_t lineCount_ = 0;
    std::uint64_t blocks_ = 0;
    std::string joined_;
};

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The blank-separated words of a line.
class Words {
public:
    explicit Words(std::string_view text) : rest_(text) {}

    // The next word; empty after the last.
    std::string_view next() {
        skipBlanks();
        std::size_t length = 0;
        while (length < rest_.size() && !isBlank(rest_[length])) ++length;
        const std::string_view word = rest_.substr(0, length);
        rest_.remove_prefix(length);
        return word;
    }

    bool atEnd() {
        skipBlanks();
        return rest_.empty();
    }

private:
    void skipBlanks() {
        while (!rest_.empty() && isBlank(rest_.front())) rest_.remove_prefix(1);
    }

    std::string_view rest_;
};

// A word of an optional sign and digits. A magnitude beyond 64 bits
// saturates: counts and vertices have 32-bit ranges, so a saturated value
// is out of range exactly when the true one is.
std::optional<std::int64_t> parseInteger(std::string_view word) {
    bool negative = false;
    if (!word.empty() && (word.front() == '+' || word.front() == '-')) {
        negative = word.front() == '-';
        word.remove_prefix(1);
    }
    if (word.empty()) return std::nullopt;
    constexpr std::int64_t kCap = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    for (const char c : word) {
        if (!isDigit(c)) return std::nullopt;
        const int digit = c - '0';
        value = value > (kCap - digit) / 10 ? kCap : value * 10 + digit;
    }
    return negative ? -value : value;
}

// Decimal notation as C prints it: a sign, digits with at most one point
// (one digit at least), then an optional exponent.
bool isRealNumber(std::string_view word) {
    std::size_t k = 0;
    const auto sign = [&] {
        if (k < word.size() && (word[k] == '+' || word[k] == '-')) ++k;
    };
    const auto digits = [&] {
        const std::size_t from = k;
        while (k < word.size() && isDigit(word[k])) ++k;
        return k - from;
    };
    sign();
    std::size_t mantissa = digits();
    if (k < word.size() && word[k] == '.') {
        ++k;
        mantissa += digits();
    }
    if (mantissa == 0) return false;
    if (k < word.size() && (word[k] == 'e' || word[k] == 'E')) {
        ++k;
        sign();
        if (digits() == 0) return false;
    }
    return k == word.size();
}

bool sameWordIgnoringCase(std::string_view word, std::string_view lowerCase) {
    return std::equal(word.begin(), word.end(), lowerCase.begin(), lowerCase.end(),
                      [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b; });
}

// The lines a header announces, counted as they come.
struct Declared {
    const char* noun;
    std::uint64_t count = 0;
    std::uint64_t line = 0;  // of the header; 0 until it is read
    std::uint64_t seen = 0;
};

// A piece of a line format as a thread parsed it alone, from `from` up to
// `stop`: its end, or the start of the first line it could not read
// without what came before (an error, whose message needs the true line,
// or a line that runs past its end).
// Lines read all the same though the format's rules do not allow them.
struct Warnings {
    std::uint64_t lines = 0;
    std::uint64_t firstLine = 0;
    std::string first;

    void add(std::uint64_t line, std::string what) {
        if (lines++ == 0) {
            firstLine = line;
            first = std::move(what);
        }
    }
    // Those of a later piece whose lines are counted from `linesBefore`.
    void addAll(const Warnings& later, std::uint64_t linesBefore) {
        if (later.lines == 0) return;
        if (lines == 0) {
            firstLine = linesBefore + later.firstLine;
            first = later.first;
        }
        lines += later.lines;
    }
};

struct LinePiece {
    PieceEnds ends;             // Matrix Market: every entry, repeated ones too
    std::uint64_t seen = 0;     // the lines a header counts: edges or entries
    std::uint32_t highest = 0;  // plain edge lists: the largest vertex number
    Warnings warnings;          // lines counted from the piece's first
    std::size_t from = 0;
    std::size_t stop = 0;
    std::uint64_t lines = 0;  // from `from` to `stop`

    void clear() {
        ends.clear();
        seen = 0;
        highest = 0;
        warnings = Warnings{};
    }
};

// The reading thread and the pieces the other threads parse ahead.
struct LineJoin {
    ReadInput& input;
    PieceWork<LinePiece>& work;
};

// What the formats share: lines read one by one, blank lines and comments
// passed over, and every refusal naming its line. Alone, on a piece, a
// reader counts instead of checking the counts and leaves repeated Matrix
// Market entries in; the reading thread checks and removes them as it
// takes the piece.
class LineReader {
protected:
    LineReader(LineSource& in, std::string_view commentMarks, PieceEnds* aloneEnds)
        : in_(in), commentMarks_(commentMarks), aloneEnds_(aloneEnds) {}
    virtual ~LineReader() = default;

    // A line of the body, after the header.
    virtual void readBodyLine() = 0;
    // Alone, after each line read through: the counts so far.
    virtual void tally(LinePiece& out) const = 0;
    // Whether the reading thread may take a piece parsed alone as it stands.
    virtual bool usable(const LinePiece& ahead) const = 0;
    // Whether a line longer than kMaxLine reads from its beginning, since
    // the format ignores the rest.
    virtual bool readsCutLine(const Line&) const { return false; }
    virtual void take(const LinePiece& ahead) = 0;

    bool alone() const { return aloneEnds_ != nullptr; }

    bool nextLine() {
        if (!in_.next(line_)) return false;
        if (line_.cut) failTooLong();
        return true;
    }

    // The next line that is neither blank nor a comment; false at the end.
    bool nextContentLine() {
        while (in_.next(line_)) {
            const std::size_t first = line_.text.find_first_not_of(" \t");
            if (first != std::string_view::npos && commentMarks_.find(line_.text[first]) != std::string_view::npos) {
                continue;
            }
            if (line_.cut && !readsCutLine(line_)) failTooLong();
            if (first != std::string_view::npos) return true;
        }
        return false;
    }

    const Line& line() const { return line_; }
    // The lines before the cursor: at a piece's start, the lines before it.
    std::uint64_t linesBefore() const { return in_.lineCount(); }

    std::string at() const { return "line " + std::to_string(line_.number) + ": "; }

    // A NUL byte is why such a line cannot be read, though an editor hides it.
    [[noreturn]] void fail(const std::string& what) const {
        if (line_.text.find('\0') != std::string_view::npos) {
            reject(ReadStatus::SyntaxError, at() + "a NUL byte: the file is not text");
        }
        reject(ReadStatus::SyntaxError, at() + what);
    }

    // A declared count, which must lie in 0 .. limit.
    std::uint32_t countWithin(std::string_view word, std::uint32_t limit, const char* what) const {
        const std::int64_t count = parseInteger(word).value();
        if (count < 0 || count > static_cast<std::int64_t>(limit)) {
            reject(ReadStatus::CountsTooLarge,
                   at() + "the " + what + " " + shownText(word) + " is outside 0 .. " + std::to_string(limit));
        }
        return static_cast<std::uint32_t>(count);
    }

    std::uint32_t vertexWithin(std::string_view word, std::int64_t vertex, const char* what) const {
        if (vertex < 1 || vertex > static_cast<std::int64_t>(graph_.vertexCount)) {
            fail(std::string(what) + " " + shownText(word) + " out of range 1.." + std::to_string(graph_.vertexCount));
        }
        return static_cast<std::uint32_t>(vertex);
    }

    void countOneMore(Declared& declared) const {
        if (declared.seen == declared.count && !alone()) {
            fail(std::string("more ") + declared.noun + " than the " + std::to_string(declared.count) +
                 " declared on line " + std::to_string(declared.line));
        }
        ++declared.seen;
    }

    static void checkAllSeen(const Declared& declared) {
        if (declared.seen < declared.count) {
            reject(ReadStatus::SyntaxError, "file ends after " + std::to_string(declared.seen) + " of " +
                                                std::to_string(declared.count) + " " + declared.noun +
                                                " declared on line " + std::to_string(declared.line));
        }
    }

    void reserveEdges(std::uint64_t declared) {
        const std::uint64_t trusted = std::max(kMaxReserve, inputBytes_ / kShortestEdgeLine);
        graph_.ends.reserve(2 * static_cast<std::size_t>(std::min(declared, trusted)));
    }

    void pushEdge(std::uint32_t u, std::uint32_t v) {
        if (aloneEnds_ != nullptr) {
            aloneEnds_->push_back(u);
            aloneEnds_->push_back(v);
        } else {
            graph_.ends.push_back(u);
            graph_.ends.push_back(v);
        }
    }

    std::uint64_t edgesHeld() const { return graph_.ends.size() / 2; }

    // The rest of the body, with threads that parse pieces ahead where the
    // input comes in pieces; `parseAlone(piece, from, out)` is their parse.
    // Where a header declared the count, the edges reserved fill in input
    // order, and the threads fault their pages in.
    template <class ParseAlone>
    void readRest(ReadInput& input, bool declared, ParseAlone parseAlone) {
        if (input.pieces() == nullptr || input.parsers() == 0) {
            readLines(nullptr);
            return;
        }
        in_.finishLine();
        if (in_.reachedEnd()) return;
        const std::size_t window = 2 * std::size_t{input.parsers()} + 2;
        PieceWork<LinePiece> work(*input.pieces(), input.parsers(), window, input.tuning().threadsParseEveryPiece);
        input.onPassed([&work](std::uint64_t index) { work.passed(index); });
        struct Unhook {
            ReadInput& input;
            ~Unhook() { input.onPassed(nullptr); }
        } unhook{input};
        const PrefaultedArray prefault(graph_.ends.data(), declared ? graph_.ends.capacity() * sizeof(std::uint32_t) : 0,
                                       input.sizeHint());
        work.start(input.currentPiece().index, static_cast<std::size_t>(in_.cursor() - in_.blockStart()),
                   [prefault, parseAlone](const Piece& piece, std::size_t from, LinePiece& out) {
                       prefault.forPiece(piece);
                       parseAlone(piece, from, out);
                   });
        const LineJoin join{input, work};
        readLines(&join);
    }

    // Alone: the body lines of the piece, up to the first it cannot read
    // alone; a line that fails halfway counts for nothing.
    void readPiece(LinePiece& out) {
        try {
            while (nextContentLine()) {
                readBodyLine();
                tally(out);
            }
        } catch (const Rejection&) {
            stopAt(out, in_.lineStart(), in_.linesBefore());
            return;
        }
        if (in_.touchedPieceEnd()) {
            stopAt(out, in_.lineStart(), in_.linesBefore());
        } else {
            stopAt(out, in_.cursor(), in_.lineCount());
        }
    }

    EdgeEnds graph_;
    std::uint64_t inputBytes_ = 0;  // the input's size where known, else 0

private:
    [[noreturn]] void failTooLong() const {
        fail("longer than " + std::to_string(kMaxLine) + " characters");
    }

    void readLines(const LineJoin* join) {
        std::uint64_t joinedBlocks = 0;
        for (;;) {
            if (join != nullptr) {
                in_.finishLine();
                if (in_.blocks() != joinedBlocks) {
                    joinedBlocks = in_.blocks();
                    // Taken up to its end, a piece leaves the reader at the next one's start.
                    if (joinPiece(*join)) continue;
                }
            }
            if (!nextContentLine()) return;
            readBodyLine();
        }
    }

    // A thread's parse of the piece that starts where the reader stands is
    // the reader's own, counts and repeated entries aside.
    bool joinPiece(const LineJoin& join) {
        const Piece& piece = join.input.currentPiece();
        const auto at = static_cast<std::size_t>(in_.cursor() - in_.blockStart());
        const LinePiece* ahead = join.work.resultFor(piece.index, join.input.whileWaiting());
        if (ahead == nullptr || ahead->from != at || !usable(*ahead)) return false;
        take(*ahead);
        in_.jumpTo(in_.blockStart() + ahead->stop, in_.lineCount() + ahead->lines);
        return true;
    }

    void stopAt(LinePiece& out, const char* position, std::uint64_t lines) const {
        out.stop = static_cast<std::size_t>(position - in_.blockStart());
        out.lines = lines;
    }

    LineSource& in_;
    const std::string_view commentMarks_;
    PieceEnds* aloneEnds_;
    Line line_;
};

// What a DIMACS body needs from the header.
struct DimacsHeader {
    std::uint32_t vertexCount = 0;
    Declared edges{"edges"};
};

class DimacsReader : LineReader {
public:
    DimacsReader(LineSource& in, ReadLimits limits) : LineReader(in, "c", nullptr), limits_(limits) {}
    DimacsReader(LineSource& in, const DimacsHeader& header, PieceEnds& ends)
        : LineReader(in, "c", &ends), edges_(header.edges) {
        graph_.vertexCount = header.vertexCount;
        edges_.seen = 0;
    }

    EdgeEnds run(ReadInput& input) {
        inputBytes_ = input.sizeHint();
        while (edges_.line == 0 && nextContentLine()) readBodyLine();
        if (edges_.line == 0) {
            reject(ReadStatus::SyntaxError, line().number == 0 ? "no \"p edge\" header: the file is empty"
                                                                 : "no \"p edge\" header");
        }
        const DimacsHeader header{graph_.vertexCount, edges_};
        readRest(input, true, [header](const Piece& piece, std::size_t from, LinePiece& out) {
            LineSource in(piece, from);
            DimacsReader(in, header, out.ends).readAlone(out);
        });
        checkAllSeen(edges_);
        return std::move(graph_);
    }

    void readAlone(LinePiece& out) { readPiece(out); }

private:
    void tally(LinePiece& out) const override { out.seen = edges_.seen; }

    void readBodyLine() override {
        Words words(line().text);
        const std::string_view type = words.next();
        if (type == "e") {
            readEdge(words);
        } else if (type == "p") {
            readHeader(words);
        } else {
            fail("unknown line type '" + shownText(type) + "'");
        }
    }

    bool usable(const LinePiece& ahead) const override { return edges_.seen + ahead.seen <= edges_.count; }

    void take(const LinePiece& ahead) override {
        graph_.ends.insert(graph_.ends.end(), ahead.ends.begin(), ahead.ends.end());
        edges_.seen += ahead.seen;
    }

    // "col" is the graph colouring variant; its edges read the same.
    void readHeader(Words& words) {
        if (edges_.line != 0) fail("second header (the first is on line " + std::to_string(edges_.line) + ")");
        const std::string_view kind = words.next();
        const std::string_view vertices = words.next();
        const std::string_view edges = words.next();
        if ((kind != "edge" && kind != "col") || !parseInteger(vertices) || !parseInteger(edges) ||
            !words.atEnd()) {
            fail("expected \"p edge <vertices> <edges>\"");
        }
        graph_.vertexCount = countWithin(vertices, limits_.maxVertices, "vertex count");
        edges_.count = countWithin(edges, limits_.maxEdges, "edge count");
        edges_.line = line().number;
        reserveEdges(edges_.count);
    }

    void readEdge(Words& words) {
        if (edges_.line == 0) fail("edge before the header");
        const std::string_view u = words.next();
        const std::string_view v = words.next();
        const std::optional<std::int64_t> first = parseInteger(u);
        const std::optional<std::int64_t> second = parseInteger(v);
        // A weight may follow; a matching of largest size has no use for it.
        const std::string_view weight = words.next();
        if (!first || !second || !(weight.empty() || isRealNumber(weight)) || !words.atEnd()) {
            fail("expected \"e <u> <v>\" or \"e <u> <v> <weight>\"");
        }
        countOneMore(edges_);
        const std::uint32_t a = vertexWithin(u, *first, "vertex");
        const std::uint32_t b = vertexWithin(v, *second, "vertex");
        pushEdge(a, b);
    }

    ReadLimits limits_{};
    Declared edges_{"edges"};
};

// Unordered vertex pairs seen so far, by open addressing on 64-bit keys;
// 0 marks an empty slot, and no key is 0 since vertices start at 1.
class PairSet {
public:
    // Sizes the table for `expected` pairs, or at most kMaxReserve: a larger
    // table grows as the pairs come.
    void expect(std::uint64_t expected) {
        std::size_t slots = 16;
        while (slots * 3 < std::min(expected, kMaxReserve) * 4) slots *= 2;
        slots_.resize(slots);
    }

    // Whether {u, v} is new.
    bool insert(std::uint32_t u, std::uint32_t v) {
        if ((size_ + 1) * 4 > slots_.size() * 3) grow();
        const std::uint64_t key = u < v ? std::uint64_t{u} << 32 | v : std::uint64_t{v} << 32 | u;
        std::uint64_t& slot = slotOf(slots_, key);
        if (slot == key) return false;
        slot = key;
        ++size_;
        return true;
    }

private:
    // Mixes the bits, since keys differ mostly in a few of them.
    static std::uint64_t hash(std::uint64_t key) {
        key ^= key >> 30;
        key *= UINT64_C(0xbf58476d1ce4e5b9);
        key ^= key >> 27;
        key *= UINT64_C(0x94d049bb133111eb);
        return key ^ (key >> 31);
    }

    // The slot holding key, or the empty one where it belongs.
    static std::uint64_t& slotOf(Array<std::uint64_t>& slots, std::uint64_t key) {
        const std::size_t mask = slots.size() - 1;
        std::size_t k = hash(key) & mask;
        while (slots[k] != key && slots[k] != 0) k = (k + 1) & mask;
        return slots[k];
    }

    void grow() {
        Array<std::uint64_t> larger(std::max<std::size_t>(16, slots_.size() * 2));
        for (const std::uint64_t key : slots_) {
            if (key != 0) slotOf(larger, key) = key;
        }
        slots_.swap(larger);
    }

    Array<std::uint64_t> slots_;
    std::size_t size_ = 0;
};

enum class Field { Pattern, Integer, Real, Complex };
enum class Symmetry { General, Symmetric, SkewSymmetric, Hermitian };

// What a Matrix Market body needs from the banner and the size line.
struct MtxHeader {
    ReadLimits limits;
    bool strict = false;
    std::uint32_t vertexCount = 0;
    Field field = Field::Pattern;
    Symmetry symmetry = Symmetry::General;
    Declared entries{"entries"};
};

bool isNonFinite(std::string_view word) {
    if (!word.empty() && (word.front() == '+' || word.front() == '-')) word.remove_prefix(1);
    return sameWordIgnoringCase(word, "nan") || sameWordIgnoringCase(word, "inf") ||
           sameWordIgnoringCase(word, "infinity");
}

// For a word in decimal notation: whether a double holds it (a value too
// small for one is near enough 0).
bool fitsADouble(std::string_view word) {
    const std::string text(word);
    errno = 0;
    const double value = std::strtod(text.c_str(), nullptr);
    return errno != ERANGE || std::abs(value) < 1;
}

bool fits64Bits(std::string_view word) {
    if (!word.empty() && word.front() == '+') word.remove_prefix(1);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    return error == std::errc() && end == word.data() + word.size();
}

// Lines its rules do not allow are read all the same with a warning, or
// refused when strict.
class MtxReader : LineReader {
public:
    MtxReader(LineSource& in, ReadLimits limits, bool strict)
        : LineReader(in, "%", nullptr), limits_(limits), strict_(strict) {}
    MtxReader(LineSource& in, const MtxHeader& header, PieceEnds& ends)
        : LineReader(in, "%", &ends),
          limits_(header.limits),
          strict_(header.strict),
          field_(header.field),
          symmetry_(header.symmetry),
          entries_(header.entries) {
        graph_.vertexCount = header.vertexCount;
        entries_.seen = 0;
    }

    EdgeEnds run(ReadInput& input, Warnings& warnings) {
        inputBytes_ = input.sizeHint();
        readBanner();
        if (!nextContentLine()) {
            reject(ReadStatus::SyntaxError, "file ends before the size line \"<rows> <columns> <entries>\"");
        }
        readSize();
        const MtxHeader header{limits_, strict_, graph_.vertexCount, field_, symmetry_, entries_};
        readRest(input, true, [header](const Piece& piece, std::size_t from, LinePiece& out) {
            LineSource in(piece, from);
            MtxReader(in, header, out.ends).readAlone(out);
        });
        checkAllSeen(entries_);
        warnings = std::move(warnings_);
        return std::move(graph_);
    }

    void readAlone(LinePiece& out) { readPiece(out); }

private:
    void tally(LinePiece& out) const override {
        out.seen = entries_.seen;
        out.warnings = warnings_;
    }

    void warn(const std::string& what) {
        if (strict_) fail(what);
        warnings_.add(line().number, what);
    }

    void readBodyLine() override { readEntry(); }

    // Each entry may be a new edge: the count of distinct ones stays in bounds.
    bool usable(const LinePiece& ahead) const override {
        return entries_.seen + ahead.seen <= entries_.count && edgesHeld() + ahead.seen <= limits_.maxEdges;
    }

    void take(const LinePiece& ahead) override {
        for (std::size_t k = 0; k < ahead.ends.size(); k += 2) {
            if (seen_.insert(ahead.ends[k], ahead.ends[k + 1])) pushEdge(ahead.ends[k], ahead.ends[k + 1]);
        }
        entries_.seen += ahead.seen;
        warnings_.addAll(ahead.warnings, linesBefore());
    }

    void readBanner() {
        if (!nextLine()) reject(ReadStatus::SyntaxError, "no \"%%MatrixMarket\" banner: the file is empty");
        Words words(line().text);
        const std::string_view banner = words.next();
        const std::string_view object = words.next();
        const std::string_view format = words.next();
        const std::string_view field = words.next();
        const std::string_view symmetry = words.next();
        constexpr const char* kBannerForm = "expected \"%%MatrixMarket matrix coordinate <field> <symmetry>\"";
        if (!sameWordIgnoringCase(banner, "%%matrixmarket") || symmetry.empty() || !words.atEnd()) {
            fail(kBannerForm);
        }
        if (!sameWordIgnoringCase(object, "matrix")) fail("the object is \"" + shownText(object) + "\", not \"matrix\"");
        if (sameWordIgnoringCase(format, "array")) {
            fail("dense \"array\" matrices are not supported, only \"coordinate\"");
        }
        if (!sameWordIgnoringCase(format, "coordinate")) fail(kBannerForm);
        readField(field);
        readSymmetry(symmetry);
        if (symmetry_ == Symmetry::Hermitian && field_ != Field::Complex) {
            warn("a hermitian matrix needs the field complex, not " + lowerCaseWord(field));
        }
    }

    void readField(std::string_view word) {
        if (sameWordIgnoringCase(word, "pattern")) {
            field_ = Field::Pattern;
        } else if (sameWordIgnoringCase(word, "integer")) {
            field_ = Field::Integer;
        } else if (sameWordIgnoringCase(word, "real")) {
            field_ = Field::Real;
        } else if (sameWordIgnoringCase(word, "complex")) {
            field_ = Field::Complex;
        } else {
            fail("unknown field \"" + shownText(word) + "\"; expected pattern, integer, real or complex");
        }
    }

    // Every accepted symmetry reads the same way: an entry stands for its
    // mirror position too, and mirror or repeated entries are one edge.
    void readSymmetry(std::string_view word) {
        constexpr std::pair<const char*, Symmetry> kKnown[] = {{"general", Symmetry::General},
                                                               {"symmetric", Symmetry::Symmetric},
                                                               {"skew-symmetric", Symmetry::SkewSymmetric},
                                                               {"hermitian", Symmetry::Hermitian}};
        for (const auto& [name, symmetry] : kKnown) {
            if (sameWordIgnoringCase(word, name)) {
                symmetry_ = symmetry;
                return;
            }
        }
        fail("unknown symmetry \"" + shownText(word) + "\"; expected general, symmetric, skew-symmetric or hermitian");
    }

    static std::string lowerCaseWord(std::string_view word) {
        std::string lower(word);
        for (char& c : lower) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        return lower;
    }

    // A matrix with a symmetry lists the entries on and below its diagonal
    // only; a skew-symmetric one has none on it.
    std::string triangleRule(std::string_view row, std::string_view column, std::int64_t i, std::int64_t j) const {
        if (symmetry_ == Symmetry::General || i > j) return {};
        const std::string entry = "(" + shownText(row) + ", " + shownText(column) + ")";
        const char* kind = symmetry_ == Symmetry::Symmetric       ? "symmetric"
                           : symmetry_ == Symmetry::Hermitian     ? "hermitian"
                                                                  : "skew-symmetric";
        if (i < j) return entry + " is above the diagonal, which a " + kind + " matrix does not list";
        if (symmetry_ == Symmetry::SkewSymmetric) {
            return entry + " is on the diagonal, which a skew-symmetric matrix does not list";
        }
        return {};
    }

    void readSize() {
        Words words(line().text);
        const std::string_view rows = words.next();
        const std::string_view columns = words.next();
        const std::string_view entries = words.next();
        const std::optional<std::int64_t> rowCount = parseInteger(rows);
        const std::optional<std::int64_t> columnCount = parseInteger(columns);
        const std::optional<std::int64_t> entryCount = parseInteger(entries);
        if (!rowCount || !columnCount || !entryCount || !words.atEnd()) {
            fail("expected \"<rows> <columns> <entries>\"");
        }
        if (*rowCount != *columnCount) {
            fail("matrix is " + shownText(rows) + " x " + shownText(columns) + "; a graph needs a square matrix");
        }
        graph_.vertexCount = countWithin(rows, limits_.maxVertices, "row count");
        if (*entryCount < 0) fail("negative entry count " + shownText(entries));
        entries_.count = static_cast<std::uint64_t>(*entryCount);
        entries_.line = line().number;
        reserveEdges(entries_.count);
        seen_.expect(entries_.count);
    }

    void readEntry() {
        Words words(line().text);
        const std::string_view row = words.next();
        const std::string_view column = words.next();
        const std::optional<std::int64_t> i = parseInteger(row);
        const std::optional<std::int64_t> j = parseInteger(column);
        if (!i || !j) fail(entryForm());
        std::string doubt;
        if (field_ != Field::Pattern) doubt = checkValue(words.next());
        if (field_ == Field::Complex) {
            const std::string imaginary = checkValue(words.next());
            if (doubt.empty()) doubt = imaginary;
        }
        if (!words.atEnd()) fail(entryForm());
        countOneMore(entries_);
        const std::uint32_t u = vertexWithin(row, *i, "row");
        const std::uint32_t v = vertexWithin(column, *j, "column");
        if (doubt.empty()) doubt = triangleRule(row, column, *i, *j);
        if (!doubt.empty()) warn(doubt);
        if (alone()) {
            pushEdge(u, v);
            return;
        }
        if (!seen_.insert(u, v)) return;
        if (edgesHeld() == limits_.maxEdges) {
            reject(ReadStatus::CountsTooLarge,
                   at() + "more than " + std::to_string(limits_.maxEdges) + " distinct edges");
        }
        pushEdge(u, v);
    }

    // The value only has to be one of the field's numbers; a graph has no use
    // for it. A complex value is two real ones. Returns what the rules do not
    // allow in a number that reads: one no double or 64-bit integer holds.
    std::string checkValue(std::string_view value) const {
        const bool integer = field_ == Field::Integer;
        if (value.empty()) {
            fail(field_ == Field::Complex ? std::string("the entry needs a real and an imaginary part")
                                          : std::string("the entry has no value; ") + (integer ? "integer" : "real") +
                                                " matrices need one");
        }
        const std::string quoted = "\"" + shownText(value) + "\"";
        if (integer) {
            if (!parseInteger(value)) fail(quoted + " is not an integer");
            return fits64Bits(value) ? std::string() : quoted + " is beyond 64 bits";
        }
        if (isNonFinite(value)) return quoted + " is not a finite number";
        if (!isRealNumber(value)) fail(quoted + " is not a real number");
        return fitsADouble(value) ? std::string() : quoted + " is beyond the range of a double";
    }

    const char* entryForm() const {
        switch (field_) {
            case Field::Pattern: return "expected \"<row> <column>\"";
            case Field::Complex: return "expected \"<row> <column> <real> <imaginary>\"";
            default: return "expected \"<row> <column> <value>\"";
        }
    }

    ReadLimits limits_;
    bool strict_ = false;
    Field field_ = Field::Pattern;
    Symmetry symmetry_ = Symmetry::General;
    Declared entries_{"entries"};
    PairSet seen_;
    Warnings warnings_;
};

// One "<u> <v>" pair a line, anything after it ignored (a weight, say);
// "#" and "%" start comments. Vertices are numbered from 0, or from 1 when
// asked, and the vertex count is the largest number seen plus one.
class EdgeListReader : LineReader {
public:
    EdgeListReader(LineSource& in, const ReadOptions& options)
        : LineReader(in, "#%", nullptr), limits_(options.limits), lowest_(options.oneBased ? 1 : 0) {}
    EdgeListReader(LineSource& in, ReadLimits limits, std::int64_t lowest, PieceEnds& ends)
        : LineReader(in, "#%", &ends), limits_(limits), lowest_(lowest) {}

    EdgeEnds run(ReadInput& input) {
        const ReadLimits limits = limits_;
        const std::int64_t lowest = lowest_;
        readRest(input, false, [limits, lowest](const Piece& piece, std::size_t from, LinePiece& out) {
            LineSource in(piece, from);
            EdgeListReader(in, limits, lowest, out.ends).readAlone(out);
        });
        graph_.vertexCount = graph_.ends.empty() ? 0 : highest_ + (1 - lowest_);
        return std::move(graph_);
    }

    void readAlone(LinePiece& out) { readPiece(out); }

private:
    void tally(LinePiece& out) const override {
        out.seen = out.ends.size() / 2;
        out.highest = highest_;
    }

    void readBodyLine() override { readEdge(); }

    bool usable(const LinePiece& ahead) const override { return edgesHeld() + ahead.seen <= limits_.maxEdges; }

    // When the second number ends inside the characters kept. Alone, a piece
    // leaves such a line to the reading thread: its rest may run past the piece.
    bool readsCutLine(const Line& line) const override {
        if (alone()) return false;
        Words words(line.text);
        words.next();
        const std::string_view second = words.next();
        return !second.empty() && second.data() + second.size() < line.text.data() + line.text.size();
    }

    void take(const LinePiece& ahead) override {
        graph_.ends.insert(graph_.ends.end(), ahead.ends.begin(), ahead.ends.end());
        if (!ahead.ends.empty()) highest_ = std::max(highest_, ahead.highest);
    }

    void readEdge() {
        Words words(line().text);
        const std::string_view u = words.next();
        const std::string_view v = words.next();
        const std::optional<std::int64_t> first = parseInteger(u);
        const std::optional<std::int64_t> second = parseInteger(v);
        if (!first || !second) fail("expected \"<u> <v>\"");
        if (!alone() && edgesHeld() == limits_.maxEdges) {
            reject(ReadStatus::CountsTooLarge, at() + "more than " + std::to_string(limits_.maxEdges) + " edges");
        }
        const std::uint32_t a = endOf(u, *first);
        const std::uint32_t b = endOf(v, *second);
        pushEdge(a, b);
    }

    // The 1-based end the graph keeps for vertex number `vertex`.
    std::uint32_t endOf(std::string_view word, std::int64_t vertex) {
        const std::int64_t highest = std::int64_t{limits_.maxVertices} - (1 - lowest_);
        if (vertex < lowest_ || vertex > highest) {
            fail("vertex " + shownText(word) + " out of range " + std::to_string(lowest_) + ".." +
                 std::to_string(highest) + (lowest_ == 1 ? " (--one-based numbers them from 1)" : ""));
        }
        highest_ = std::max(highest_, static_cast<std::uint32_t>(vertex));
        return static_cast<std::uint32_t>(vertex + (1 - lowest_));
    }

    ReadLimits limits_;
    std::int64_t lowest_;
    std::uint32_t highest_ = 0;
};

EdgeEnds readEdges(InputFormat format, LineSource& in, ReadInput& input, const ReadOptions& options,
                   Warnings& warnings) {
    switch (format) {
        case InputFormat::Dimacs: return DimacsReader(in, options.limits).run(input);
        case InputFormat::Mtx: return MtxReader(in, options.limits, options.strict).run(input, warnings);
        default: return EdgeListReader(in, options).run(input);
    }
}

ReadResult refused(ReadStatus status, std::string message) {
    ReadResult result;
    result.status = status;
    result.message = std::move(message);
    return result;
}

// A read that came up to where its input stopped early read no file: a cut
// or corrupt stream is why its last line reads wrong, and whatever the text
// read as, the failure stands instead.
ReadResult readLines(InputFormat format, ReadInput& input, const ReadOptions& options) {
    EdgeEnds graph;
    Warnings warnings;
    LineSource in(input.feed());
    try {
        // The reader goes before the graph is built: its set of pairs is no longer needed.
        graph = readEdges(format, in, input, options, warnings);
    } catch (Rejection& rejection) {
        if (in.reachedEnd() && !input.failure().empty()) return refused(ReadStatus::CannotOpen, input.failure());
        return refused(rejection.status, std::move(rejection.message));
    } catch (const ReadStopped&) {
        return refused(ReadStatus::Stopped, "the read was stopped before the end of the input");
    }
    if (in.reachedEnd() && !input.failure().empty()) return refused(ReadStatus::CannotOpen, input.failure());
    ReadResult result;
    result.warnedLines = warnings.lines;
    result.firstWarnedLine = warnings.firstLine;
    result.firstWarning = std::move(warnings.first);
    if (options.into == ReadInto::EdgeList) {
        result.edges = std::move(graph);
        return result;
    }
    result.graph = buildGraph(graph.vertexCount, graph.ends.data(), static_cast<std::uint32_t>(graph.ends.size() / 2));
    return result;
}

// Lines of a start looked at for the format it looks like.
constexpr std::size_t kLookedLines = 64;

bool startsWithIgnoringCase(std::string_view text, std::string_view lowerCase) {
    return text.size() >= lowerCase.size() && sameWordIgnoringCase(text.substr(0, lowerCase.size()), lowerCase);
}

// "<u> <v>" and perhaps more after a blank: a plain edge list's line.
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

std::string lowerCase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

ReadOptions optionsOf(ReadLimits limits, ReadInto into) {
    ReadOptions options;
    options.limits = limits;
    options.into = into;
    return options;
}

}  // namespace

std::optional<InputFormat> parseInputFormat(std::string_view name) {
    const std::string lower = lowerCase(name);
    if (lower == "grf") return InputFormat::Grf;
    if (lower == "dimacs") return InputFormat::Dimacs;
    if (lower == "mtx") return InputFormat::Mtx;
    if (lower == "edges") return InputFormat::Edges;
    return std::nullopt;
}

std::optional<InputFormat> formatNamedBy(std::string_view path) {
    std::string name = lowerCase(path);
    if (name.ends_with(".gz")) name.resize(name.size() - 3);
    if (name.ends_with(".grf")) return InputFormat::Grf;
    if (name.ends_with(".mtx")) return InputFormat::Mtx;
    if (name.ends_with(".dimacs") || name.ends_with(".col")) return InputFormat::Dimacs;
    if (name.ends_with(".edges") || name.ends_with(".edgelist")) return InputFormat::Edges;
    return std::nullopt;
}

InputFormat formatOfPath(std::string_view path) { return formatNamedBy(path).value_or(InputFormat::Grf); }

std::optional<InputFormat> formatLookedLike(std::string_view start) {
    constexpr std::string_view kByteOrderMark = "\xef\xbb\xbf";
    if (start.starts_with(kByteOrderMark)) start.remove_prefix(kByteOrderMark.size());
    if (startsWithIgnoringCase(start, "%%matrixmarket")) return InputFormat::Mtx;
    if (start.starts_with('p')) {
        const std::string_view kind = start.substr(std::min(start.find_first_not_of(" \t\r\n", 1), start.size()));
        return kind.starts_with("edge") || kind.starts_with("col") ? InputFormat::Dimacs : InputFormat::Grf;
    }
    for (std::size_t looked = 0; looked < kLookedLines && !start.empty(); ++looked) {
        const std::size_t end = std::min(start.find('\n'), start.size());
        const std::string_view line = start.substr(0, end);
        start.remove_prefix(std::min(end + 1, start.size()));
        const std::size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string_view::npos || line[first] == 'c' || line[first] == '#' || line[first] == '%') {
            continue;
        }
        const std::string_view content = line.substr(first);
        if (content.starts_with("p edge") || content.starts_with("p col") || content.starts_with("e ")) {
            return InputFormat::Dimacs;
        }
        if (isTwoNumbers(content)) return InputFormat::Edges;
        return std::nullopt;
    }
    return std::nullopt;
}

ReadResult readGraphInFromStream(InputFormat format, std::FILE* stream, const ReadOptions& options,
                                 const ReadTuning& tuning) {
    if (format == InputFormat::Grf) return readGraphFromStream(stream, options, tuning);
    ReadInput input(stream, options, tuning);
    return readLines(format, input, options);
}

ReadResult readGraphInFromText(InputFormat format, std::string_view text, const ReadOptions& options,
                               const ReadTuning& tuning) {
    if (format == InputFormat::Grf) return readGraphFromText(text, options, tuning);
    ReadInput input(text, options, tuning);
    return readLines(format, input, options);
}

ReadResult readGraphInFromStream(InputFormat format, std::FILE* stream, const ReadOptions& options) {
    return readGraphInFromStream(format, stream, options, ReadTuning{});
}

ReadResult readGraphInFromText(InputFormat format, std::string_view text, const ReadOptions& options) {
    return readGraphInFromText(format, text, options, ReadTuning{});
}

ReadResult readGraphIn(InputFormat format, const std::string& path, const ReadOptions& options) {
    if (format == InputFormat::Grf) return readGraph(path, options);
    ReadResult refusal;
    const OpenFile stream(openInputFile(path, refusal));
    if (stream == nullptr) return refusal;
    return readGraphInFromStream(format, stream.get(), options);
}

ReadResult readGraphInFromStream(InputFormat format, std::FILE* stream, ReadLimits limits, ReadInto into) {
    return readGraphInFromStream(format, stream, optionsOf(limits, into));
}

ReadResult readGraphInFromText(InputFormat format, std::string_view text, ReadLimits limits, ReadInto into) {
    return readGraphInFromText(format, text, optionsOf(limits, into));
}

ReadResult readGraphIn(InputFormat format, const std::string& path, ReadLimits limits, ReadInto into) {
    return readGraphIn(format, path, optionsOf(limits, into));
}

}  // namespace kelpor
