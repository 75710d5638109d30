// Reads on several threads are the read on one: the same edges in the same
// order, the same status, message, report and kept-value warning, however
// the input is cut into pieces and however many threads parse them.
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "graph/Formats.h"
#include "graph/ReadInput.h"
#include "graph/Storage.h"
#include "tests/support/TestGraphs.h"

namespace kelpor::testing {
namespace {

using namespace std::string_literals;

// One text to read, with the options that change how it is read. The rows of the table below fill
// it by position and stop at the last field they need, so the order of the fields matters, and a
// new field belongs at the end with a default. A row that sets textOnly has to spell out strict,
// oneBased and limits before it.
struct ReadCase {
    const char* name;
    InputFormat format;
    // A std::string and not a C string, because some texts hold NUL bytes. Those rows carry the s
    // suffix, which takes the length from the literal; without it the text would end at its first
    // NUL.
    std::string text;
    bool strict = false;
    bool oneBased = false;
    ReadLimits limits = kBatchLimits;
    bool textOnly = false;
};

// GoogleTest finds this overload through the argument's namespace and prints the short name, where
// it would otherwise dump the bytes of the struct.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

const std::string kPattern = "%%MatrixMarket matrix coordinate pattern general\n";
// Five vertices and three edges. The rows that use it step over one of the two: "p 6 1" has one
// vertex too many, while 0 1, 1 2, 2 3, 3 4 stay within five vertices but are one edge too many.
constexpr ReadLimits kSmall{5, 3};

// Longer than 65536 bytes, so that the cuts bytePositions places 65536 and 65537 bytes after a
// line end still fall inside a line made of this.
std::string longLine(char fill) { return std::string(70000, fill); }

// The rows hold no expected result: what one thread makes of a text is what the other reads are
// held to, errors and warnings included. A new row needs just a text worth cutting, and each
// TEST_P below then runs on it. What a grf text should read as is pinned in ReaderTest.cpp.
const ReadCase kCases[] = {
    // grf: every rule that carries from one edge line to the next.
    {"grf_path", InputFormat::Grf, "p 3 2\nc a path\na 1 2\na 2 3\n"},
    {"grf_numbers_over_line_ends", InputFormat::Grf, "p 4 3\na\n1\n\n2\na 2\n 3\n\na\t3 4\n"},
    {"grf_blank_lines_inside_an_edge", InputFormat::Grf, "p 3 2\na 1\n\n\n\n\n2\na 2 3\n"},
    {"grf_kept_values", InputFormat::Grf, "p 4 4\na 1 2\na 3 x\na x\na 4 4\n"},
    {"grf_kept_values_strict", InputFormat::Grf, "p 4 4\na 1 2\na 3 x\na x\na 4 4\n", true},
    {"grf_first_edge_kept", InputFormat::Grf, "p 3 2\na x 2\na 1 2\n"},
    {"grf_word_starts_edges", InputFormat::Grf, "p 3 4\na 1 2\nbanana\n"},
    {"grf_word_starts_edges_strict", InputFormat::Grf, "p 3 4\na 1 2\nbanana\n", true},
    {"grf_sign_without_digits", InputFormat::Grf, "p 3 3\na 1 2\na - 3\na 2 3\n"},
    {"grf_file_ends_in_an_edge", InputFormat::Grf, "p 3 2\na 1 2\na"},
    {"grf_file_ends_in_an_edge_strict", InputFormat::Grf, "p 3 2\na 1 2\na", true},
    {"grf_file_ends_after_one_number", InputFormat::Grf, "p 3 2\na 1 2\na 3"},
    {"grf_surplus_edges", InputFormat::Grf, "p 3 1\na 1 2\nc x\na 2 3\na 1 3\n"},
    {"grf_fewer_edges", InputFormat::Grf, "p 3 3\na 1 2\n"},
    {"grf_no_edges", InputFormat::Grf, "p 3 0\n"},
    {"grf_out_of_range_late", InputFormat::Grf, "p 3 4\na 1 2\na 2 3\na 3 9\na 1 1\n"},
    {"grf_negative_end", InputFormat::Grf, "p 3 2\na 1 2\na -1 2\n"},
    {"grf_zero_end_late", InputFormat::Grf, "p 5 3\na 1 2\n\na 0 5\na 1 1\n"},
    {"grf_kept_zero_then_range", InputFormat::Grf, "p 3 3\na 2 3\na 0\na 5\n"},
    {"grf_s_lines_and_letters_in_comments", InputFormat::Grf, "p 3 2\ns 7\nc a 1 2 s 5\na 1 2\ns\n-4\na 3 2\n"},
    {"grf_signs_and_tabs", InputFormat::Grf, "p +3\t+2\na\t+1\t2\ta 3 +2\n"},
    {"grf_carriage_returns", InputFormat::Grf, "p 3 2\r\na 1 2\r\na 2 3\r\n"},
    {"grf_last_comment_without_line_feed", InputFormat::Grf, "p 2 1\na 1 2\nc the end"},
    {"grf_header_over_lines", InputFormat::Grf, "p\n 3\n\n2 a 1 2 a 2 3"},
    {"grf_long_numbers", InputFormat::Grf, "p 3 3\na 0000000000000000000001 2\na 2 3\na 99999999999999999999999 1\n"},
    {"grf_bytes_that_mean_nothing", InputFormat::Grf, "p 3 2\n\x01\xff\x7f; 9 9\na 1 2\n\0\0a 2 3\n"s},
    {"grf_no_vertex_count", InputFormat::Grf, "p x\n\na 1 2\n"},
    {"grf_dimacs_header", InputFormat::Grf, "p edge 3 1\na 1 2\n"},
    {"grf_count_too_large", InputFormat::Grf, "p 3 99999999999999999999\na 1 1\n"},
    {"grf_counts_above_small_limits", InputFormat::Grf, "p 6 1\na 1 1\n", false, false, kSmall},
    {"grf_empty", InputFormat::Grf, ""},
    {"grf_looks_like_dimacs", InputFormat::Grf, "c a path\np edge 3 2\ne 1 2\ne 2 3\n"},
    {"grf_looks_like_edges", InputFormat::Grf, "# a path\n0 1\n1 2\n"},
    {"grf_byte_order_mark", InputFormat::Grf, "\xef\xbb\xbfp 3 2\na 1 2\na 2 3\n"},
    {"grf_comment_runs_over_pieces", InputFormat::Grf, "p 3 2\nc a 1 1 a 1 1 s 1 c\na 1 2\nc s\na 2 3\nc"},
    // grf as the command-line tools read it: a NUL byte outside a comment is an error.
    {"grf_nul_after_the_edges", InputFormat::Grf, "p 3 2\na 1 2\na 2 3\n\0\0\0"s, false, false, kBatchLimits, true},
    {"grf_nul_in_a_number", InputFormat::Grf, "p 3 2\na 1\0 2\na 2 3\n"s, false, false, kBatchLimits, true},
    {"grf_nul_in_a_number_strict", InputFormat::Grf, "p 3 2\na 1\0 2\na 2 3\n"s, true, false, kBatchLimits, true},
    {"grf_nul_in_the_header", InputFormat::Grf, "p 3\0 2\na 1 2\na 2 3\n"s, false, false, kBatchLimits, true},
    {"grf_nul_in_comments_passes", InputFormat::Grf, "p 3 2\nc \0 a\na 1 2\nc x\0\0 1 1\na 2 3\n"s, false, false,
     kBatchLimits, true},
    {"grf_nul_among_bytes_that_mean_nothing", InputFormat::Grf, "p 3 2\n\x01;\0 9\na 1 2\na 2 3\n"s, false, false,
     kBatchLimits, true},
    // DIMACS
    {"dimacs_weights_and_comments", InputFormat::Dimacs, "c a path\np edge 3 2\nc between\ne 1 2 7\ne 2 3 -0.5\n"},
    {"dimacs_blanks_and_no_last_line_feed", InputFormat::Dimacs, "\n  p\tedge  3 2 \n\n\te 1\t2\n   \ne 2 3"},
    {"dimacs_mark_and_carriage_returns", InputFormat::Dimacs, "\xef\xbb\xbf" "c x\r\np edge 3 2\r\ne 1 2\r\ne 2 3\r\n"},
    {"dimacs_edge_before_header", InputFormat::Dimacs, "e 1 2\np edge 3 1\n"},
    {"dimacs_second_header", InputFormat::Dimacs, "p edge 3 2\ne 1 2\np edge 3 2\ne 2 3\n"},
    {"dimacs_more_edges", InputFormat::Dimacs, "p edge 3 1\ne 1 2\nc x\ne 2 3\ne 1 3\n"},
    {"dimacs_fewer_edges", InputFormat::Dimacs, "p edge 3 3\ne 1 2\n"},
    {"dimacs_out_of_range", InputFormat::Dimacs, "p edge 3 3\ne 1 2\ne 2 7\ne 1 1\n"},
    {"dimacs_out_of_range_after_the_header", InputFormat::Dimacs, "p col 3 2\ne 1 2\ne 4 2\n"},
    {"dimacs_unknown_line", InputFormat::Dimacs, "p edge 3 2\ne 1 2\nx 1 2\n"},
    {"dimacs_nul_byte", InputFormat::Dimacs, "p edge 3 2\ne 1 2\ne 2\0 3\n"s},
    {"dimacs_only_comments", InputFormat::Dimacs, "c nothing\nc here\n"},
    {"dimacs_empty", InputFormat::Dimacs, ""},
    {"dimacs_edgeless", InputFormat::Dimacs, "p edge 3 0\n"},
    {"dimacs_long_comment", InputFormat::Dimacs, "c " + longLine('x') + "\np edge 2 2\ne 1 2\nc " + longLine('e') +
                                                     "\ne 2 1\n"},
    {"dimacs_long_line", InputFormat::Dimacs, "p edge 2 2\ne 1 2\ne 1 2" + longLine(' ') + "\n"},
    // Matrix Market: repeated and mirror entries are one edge.
    {"mtx_path", InputFormat::Mtx, kPattern + "% a path\n%\n3 3 2\n1 2\n2 3\n"},
    {"mtx_repeats_and_mirrors", InputFormat::Mtx,
     "%%MatrixMarket matrix coordinate pattern symmetric\n3 3 6\n1 2\n2 1\n2 3\n1 2\n3 3\n3 2\n"},
    {"mtx_real", InputFormat::Mtx,
     "%%MatrixMarket matrix coordinate real general\n3 3 4\n1 2 1.5\n2 3 -2e-3\n3 1 .5\n1 2 7.\n"},
    {"mtx_complex", InputFormat::Mtx, "%%MatrixMarket matrix coordinate complex hermitian\n3 3 3\n2 1 1 1\n1 2 1 -1\n3 2 0 1\n"},
    {"mtx_bad_value", InputFormat::Mtx, "%%MatrixMarket matrix coordinate integer general\n3 3 3\n1 2 4\n2 3 x\n1 3 1\n"},
    {"mtx_more_entries", InputFormat::Mtx, kPattern + "3 3 2\n1 2\n2 1\n2 3\n"},
    {"mtx_fewer_entries", InputFormat::Mtx, kPattern + "3 3 4\n1 2\n2 1\n"},
    {"mtx_row_out_of_range", InputFormat::Mtx, kPattern + "3 3 3\n1 2\n4 1\n2 3\n"},
    {"mtx_distinct_edges_above_the_limit", InputFormat::Mtx, kPattern + "4 4 6\n1 2\n2 1\n1 3\n1 2\n2 3\n3 4\n", false,
     false, kSmall},
    {"mtx_no_size_line", InputFormat::Mtx, kPattern + "% only a comment\n"},
    {"mtx_empty", InputFormat::Mtx, ""},
    // Lines the rules do not allow: a warning that names the first, or with strict the error.
    {"mtx_warnings", InputFormat::Mtx,
     "%%MatrixMarket matrix coordinate real symmetric\n% c\n4 4 5\n2 1 nan\n1 2 1\n3 3 1e999\n4 3 2\n3 4 -inf\n"},
    {"mtx_warnings_strict", InputFormat::Mtx,
     "%%MatrixMarket matrix coordinate real symmetric\n% c\n4 4 5\n2 1 1\n4 3 2\n3 4 -inf\n1 1 1\n2 2 2\n", true},
    {"mtx_pattern_hermitian", InputFormat::Mtx,
     "%%MatrixMarket matrix coordinate pattern hermitian\n3 3 3\n2 1\n1 3\n3 3\n"},
    {"mtx_skew_diagonal_strict", InputFormat::Mtx,
     "%%MatrixMarket matrix coordinate integer skew-symmetric\n3 3 3\n2 1 1\n3 1 99999999999999999999\n3 3 0\n",
     true},
    // Plain edge lists
    {"edges_from_zero", InputFormat::Edges, "# a path, numbered from 0\n0 1 0.5\n% a comment\n\n1 2 weight x\n"},
    {"edges_from_one", InputFormat::Edges, "1 2\r\n2 3\r\n3 1\r\n", false, true},
    {"edges_one_number", InputFormat::Edges, "0 1\n1 2\n2\n3 4\n"},
    {"edges_negative", InputFormat::Edges, "0 1\n1 -1\n"},
    {"edges_zero_when_one_based", InputFormat::Edges, "% c\n1 2\n0 2\n", false, true},
    {"edges_above_the_edge_limit", InputFormat::Edges, "0 1\n1 2\n# c\n2 3\n3 4\n", false, false, kSmall},
    {"edges_above_the_vertex_limit", InputFormat::Edges, "0 1\n1 4\n4 5\n", false, false, kSmall},
    {"edges_mark", InputFormat::Edges, "\xef\xbb\xbf" "0 1\n1 2\n"},
    {"edges_long_tail_ignored", InputFormat::Edges, "0 1\n1 2 " + longLine('w') + "\n2 3\n# " + longLine('#') + "\n3 4\n"},
    {"edges_long_second_number", InputFormat::Edges, "0 1\n1 " + longLine('2') + "\n2 3\n"},
    {"edges_long_blanks_before_the_second", InputFormat::Edges, "0 1\n1" + longLine(' ') + "2\n"},
    {"edges_empty", InputFormat::Edges, ""},
};

// Everything but the thread count and the target comes from the case, so two reads of one case
// with the same target differ in their options by the number of threads alone.
ReadOptions optionsFor(const ReadCase& c, unsigned threads, ReadInto into = ReadInto::EdgeList) {
    ReadOptions options;
    options.limits = c.limits;
    options.into = into;
    // Set for plain texts too, so that the gzip tests can pass packed bytes through the same
    // helper as the tests that pass the text itself.
    options.gunzip = true;
    options.strict = c.strict;
    options.oneBased = c.oneBased;
    options.textOnly = c.textOnly;
    options.threads = threads;
    return options;
}

// Puts a whole result on one line for a failure message, so that two of them can be compared by
// eye, one below the other.
std::string describe(const ReadResult& r) {
    std::string text = "status " + std::to_string(static_cast<int>(r.status)) + ", message \"" + r.message +
                       "\", report \"" + r.report + "\", kept " + std::to_string(r.keptLines) + " from line " +
                       std::to_string(r.firstKeptLine) + ", warned " + std::to_string(r.warnedLines) + " from line " +
                       std::to_string(r.firstWarnedLine) + " \"" + r.firstWarning + "\", " +
                       std::to_string(r.edges.vertexCount) + " vertices,";
    // The first 40 ends are enough to see where a small case goes wrong, and they keep the message
    // readable when a read holds hundreds of thousands of edges.
    for (std::size_t k = 0; k < r.edges.ends.size() && k < 40; ++k) text += " " + std::to_string(r.edges.ends[k]);
    return text;
}

// Every field the reader hands back, the edges in order.
void expectSameRead(const ReadResult& actual, const ReadResult& expected, const std::string& how) {
    // These are EXPECT and not ASSERT checks, so one run shows each field that differs. A wrong
    // status often comes with a wrong message and line, and together they tell more than the first
    // mismatch would.
    EXPECT_EQ(actual.status, expected.status) << how;
    EXPECT_EQ(actual.message, expected.message) << how;
    EXPECT_EQ(actual.report, expected.report) << how;
    EXPECT_EQ(actual.keptLines, expected.keptLines) << how;
    EXPECT_EQ(actual.firstKeptLine, expected.firstKeptLine) << how;
    EXPECT_EQ(actual.warnedLines, expected.warnedLines) << how;
    EXPECT_EQ(actual.firstWarnedLine, expected.firstWarnedLine) << how;
    EXPECT_EQ(actual.firstWarning, expected.firstWarning) << how;
    EXPECT_EQ(actual.edges.vertexCount, expected.edges.vertexCount) << how;
    // Compared with == inside EXPECT_TRUE so that the failure text is the two descriptions and not
    // GoogleTest's own print of two long vectors. The streamed part is evaluated on failure only,
    // so describe costs nothing in a passing run.
    EXPECT_TRUE(actual.edges.ends == expected.edges.ends) << how << "\n  read:     " << describe(actual)
                                                          << "\n  expected: " << describe(expected);
}

// Writes a blank before each offset, so the caller's "cut at" needs none after it: the cuts 3 and
// 7 give "cut at 3 7". An empty list gives an empty string.
std::string cutsText(const std::vector<std::size_t>& cuts) {
    std::string text;
    for (std::size_t cut : cuts) text += " " + std::to_string(cut);
    return text;
}

// Holds the two halves of the comparison: alone() makes the reference, and expectSameCut() reads
// the same text again in pieces and holds the result against it. The tests compute the reference
// once and pass it in, since they compare it with many cuts.
class ParallelRead : public ::testing::TestWithParam<ReadCase> {
protected:
    // Passes no tuning, so the cuts and piece sizes that the tests set cannot leak into the
    // reference.
    ReadResult alone() const {
        const ReadCase& c = GetParam();
        return readGraphInFromText(c.format, c.text, optionsFor(c, 1));
    }

    // The cuts are byte offsets into the text, in rising order, and may lie at 0 or at its end,
    // which leaves an empty first or last piece. The thread count and the cuts go into the failure
    // message, since they are what is needed to repeat one failing read.
    void expectSameCut(const std::vector<std::size_t>& cuts, unsigned threads, const ReadResult& expected) const {
        const ReadCase& c = GetParam();
        ReadTuning tuning;
        tuning.cuts = cuts;
        tuning.threadsParseEveryPiece = true;
        const ReadResult cut = readGraphInFromText(c.format, c.text, optionsFor(c, threads), tuning);
        expectSameRead(cut, expected, std::to_string(threads) + " threads, cut at" + cutsText(cuts));
    }
};

// Gives the offset just after each line feed, which is where the next line starts: "a\nb\n" gives
// 2 and 4. The last offset equals the size when the text ends in a line feed, and an unfinished
// last line adds none. An empty text gives an empty list.
std::vector<std::size_t> lineEnds(const std::string& text) {
    std::vector<std::size_t> ends;
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] == '\n') ends.push_back(k + 1);
    }
    return ends;
}

// Small texts are cut at every byte; long ones near where their long lines
// begin and end, and at a spread of places.
std::vector<std::size_t> bytePositions(const std::string& text) {
    std::vector<std::size_t> positions;
    // Each offset costs a full read of the text. A row with two long lines has about 140000 bytes,
    // and a step of 997 turns that into some 141 reads.
    const std::size_t step = text.size() <= 400 ? 1 : 997;
    // With a step of 1 both 0 and the size itself are among the offsets, so the empty first piece
    // and the empty last piece are tried as well.
    for (std::size_t at = 0; at <= text.size(); at += step) positions.push_back(at);
    for (std::size_t end : lineEnds(text)) {
        // One byte before the line end puts the line feed at the start of the next piece, and one
        // byte after it splits the next line behind its first letter. The other two fall around 64
        // KiB into a long line. An end is at least 1, so end - 1 cannot wrap below zero.
        for (std::size_t near : {end - 1, end + 1, end + 65536, end + 65537}) {
            // Small texts already have each byte in the list, so these extra places are for the
            // long ones, and those past the end of the text are dropped.
            if (near <= text.size() && text.size() > 400) positions.push_back(near);
        }
    }
    return positions;
}

TEST_P(ParallelRead, CutAtEveryLineEndReadsAsOneThread) {
    const ReadResult expected = alone();
    for (std::size_t end : lineEnds(GetParam().text)) {
        // One cut makes two pieces, so with four threads there are more threads than pieces to
        // share out.
        for (unsigned threads : {2u, 4u}) expectSameCut({end}, threads, expected);
    }
    // All line ends at once give one piece for each line. For an empty text the loop above does
    // nothing and this call, with no cuts, is the one that compares.
    expectSameCut(lineEnds(GetParam().text), 3, expected);
}

// These cuts also fall inside numbers, between a carriage return and its line feed, and within a
// byte order mark. In grf_path a cut at 7 starts the second piece with " a path", whose letter a
// must not begin an edge, because the c that opened the comment is in the piece before.
TEST_P(ParallelRead, CutAtEveryByteReadsAsOneThread) {
    const ReadResult expected = alone();
    for (std::size_t at : bytePositions(GetParam().text)) expectSameCut({at}, 3, expected);
}

// Several cuts at once: pieces of one byte, two, three...
TEST_P(ParallelRead, CutIntoPiecesOfEverySmallSizeReadsAsOneThread) {
    const ReadCase& c = GetParam();
    const ReadResult expected = alone();
    for (std::size_t size = 1; size <= 8; ++size) {
        std::vector<std::size_t> cuts;
        // The limit of 2000 cuts keeps the long rows affordable. With a size of 8 the small pieces
        // then cover the first 16000 bytes, and the rest of the text is one last piece. No cut is
        // placed at the end itself.
        for (std::size_t at = size; at < c.text.size() && cuts.size() < 2000; at += size) cuts.push_back(at);
        expectSameCut(cuts, 4, expected);
    }
}

// The other tests compare lists of edges; this one asks for Records and compares the graphs built
// from them, vertex by vertex.
TEST_P(ParallelRead, BuildsTheSameGraph) {
    const ReadCase& c = GetParam();
    ReadResult expected = readGraphInFromText(c.format, c.text, optionsFor(c, 1, ReadInto::Records));
    ReadTuning tuning;
    tuning.cuts = lineEnds(c.text);
    tuning.threadsParseEveryPiece = true;
    ReadResult cut = readGraphInFromText(c.format, c.text, optionsFor(c, 3, ReadInto::Records), tuning);
    // Takes both graphs before the first check that can leave the test, so a mismatch does not
    // leak them.
    OwnedGraph a(expected.graph), b(cut.graph);
    // An ASSERT, because the lines below go through both pointers, and a read that failed has no
    // graph to point to.
    ASSERT_EQ(cut.status, expected.status) << cut.message;
    // Rows that are meant to fail end here: the statuses agree and there is nothing to compare.
    if (!expected.ok()) return;
    ASSERT_EQ(b->vertexCount, a->vertexCount);
    EXPECT_EQ(b->edgeCount, a->edgeCount);
    // The lists are compared in their order, so edges linked in another order than one thread
    // links them fail here even when the graph has the same edges.
    for (std::uint32_t v = 0; v < a->vertexCount; ++v) EXPECT_EQ(adjacency(b.get(), v), adjacency(a.get(), v)) << v;
}

// Packs a text into one gzip member in memory. It returns an empty string when zlib cannot be set
// up.
std::string gzipped(const std::string& text) {
    z_stream z{};
    // Adding 16 to the window size of 15 makes zlib write a gzip header and trailer in place of
    // its own.
    if (deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    // The bound is asked for after deflateInit2, so it covers the chosen settings and the gzip
    // wrapper. With that much room one call with Z_FINISH packs the whole text, and no loop is
    // needed.
    std::string out(deflateBound(&z, text.size()), '\0');
    // The field is not const in zlib's struct, hence the cast; deflate only reads through it.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    // Cuts the buffer from the bound down to the bytes written. Left as it was, zero bytes would
    // trail the member, and that is a case the gzip test adds on purpose and by count.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Inflated by a thread of its own into pieces cut where its buffers end;
// zero bytes after the last member, as gzip itself allows, change nothing.
TEST_P(ParallelRead, GzipInflatedAheadReadsAsOneThread) {
    const ReadCase& c = GetParam();
    const std::string packed = gzipped(c.text);
    // The reference reads the packed bytes too, on one thread and without padding, so both sides
    // go through inflation and differ in threads, pieces and padding.
    const ReadResult expected = readGraphInFromText(c.format, packed, optionsFor(c, 1));
    for (const std::string& padding : {std::string(), std::string(1, '\0'), std::string(70000, '\0')}) {
        // Sizes from a single byte up to 100000, which holds a short text whole but still splits
        // the rows with two long lines.
        for (std::size_t pieceBytes : {1, 2, 3, 5, 8, 13, 64, 100000}) {
            ReadTuning tuning;
            tuning.pieceBytes = pieceBytes;
            tuning.threadsParseEveryPiece = true;
            const ReadResult piped = readGraphInFromText(c.format, packed + padding, optionsFor(c, 3), tuning);
            expectSameRead(piped, expected, "gzip in pieces of " + std::to_string(pieceBytes) + ", padded with " +
                                                std::to_string(padding.size()) + " zero bytes");
        }
    }
}

// A stream cut short gives what it inflated before the cut, and then fails:
// a line the read meets first keeps its own message.
TEST_P(ParallelRead, CutGzipStreamReadsAsOneThread) {
    const ReadCase& c = GetParam();
    const std::string packed = gzipped(c.text);
    // The limit is on the packed size and not on the text, so a text with a long run of one
    // character can still qualify.
    if (packed.size() > 400) GTEST_SKIP() << "cut at every byte only when small";
    // Starts with no bytes at all and stops one short of the full stream. A gzip member ends in
    // eight bytes of checksum and length, so the last cuts leave the data whole and just the
    // trailer unfinished.
    for (std::size_t length = 0; length < packed.size(); ++length) {
        const std::string cut = packed.substr(0, length);
        // Read anew for each length, since each cut has an outcome of its own.
        const ReadResult expected = readGraphInFromText(c.format, cut, optionsFor(c, 1));
        ReadTuning tuning;
        tuning.pieceBytes = 5;
        tuning.threadsParseEveryPiece = true;
        expectSameRead(readGraphInFromText(c.format, cut, optionsFor(c, 3), tuning), expected,
                       "gzip cut after " + std::to_string(length) + " bytes");
    }
}

// A pipe that `text` is written into by a thread of its own; the writer
// waits for `release` before it closes its end, when asked to.
class Pipe {
public:
    // If no pipe can be made, the stream stays null and no thread starts, which a test can check
    // through stream(). The flag behind `release` has to outlive this object, because the writer
    // goes on reading it until it turns true.
    explicit Pipe(std::string text, const std::atomic<bool>* release = nullptr) {
        int fds[2];
        if (pipe(fds) != 0) return;
        read_ = fdopen(fds[0], "rb");
        // The thread owns its copy of the text and the write end, so it does not depend on the
        // constructor's arguments once that has returned.
        writer_ = std::thread([fd = fds[1], text = std::move(text), release] {
            for (std::size_t at = 0; at < text.size();) {
                // A write to a pipe may take fewer bytes than offered and blocks while the pipe is
                // full, so the loop goes on from where the last write ended.
                const ssize_t wrote = write(fd, text.data() + at, text.size() - at);
                if (wrote <= 0) break;
                at += static_cast<std::size_t>(wrote);
            }
            while (release != nullptr && !release->load()) std::this_thread::yield();
            // Closing the write end is what gives the reader its end of file.
            close(fd);
        });
    }
    // The read end is closed before the join: a writer blocked on a full pipe would otherwise be
    // waited for without end. When a release flag was given it must be true by now, or the join
    // does not return.
    ~Pipe() {
        if (read_ != nullptr) std::fclose(read_);
        if (writer_.joinable()) writer_.join();
    }
    // The stream stays owned by the Pipe, so callers must not close it.
    std::FILE* stream() const { return read_; }

private:
    std::FILE* read_ = nullptr;
    std::thread writer_;
};

TEST_P(ParallelRead, PipeReadAheadReadsAsOneThread) {
    const ReadCase& c = GetParam();
    const ReadResult expected = alone();
    for (std::size_t pieceBytes : {2, 7, 64}) {
        // A new pipe for each size, since what has been read from one is gone. The reference comes
        // from the text in memory, so this also holds a stream to what the same bytes give at
        // once.
        Pipe pipe(c.text);
        ASSERT_NE(pipe.stream(), nullptr);
        ReadTuning tuning;
        tuning.pieceBytes = pieceBytes;
        tuning.threadsParseEveryPiece = true;
        const ReadResult piped = readGraphInFromStream(c.format, pipe.stream(), optionsFor(c, 3), tuning);
        expectSameRead(piped, expected, "a pipe in pieces of " + std::to_string(pieceBytes));
    }
}

// GoogleTest builds the test names from these, so the names in the table must be unique and made
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Formats, ParallelRead, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Large inputs are cut by size, not by a test: a few thousand random edge
// lines with comments and kept values here and there.
std::string manyLines(std::uint32_t lines, std::uint32_t seed) {
    // The standard fixes the numbers mt19937 gives for a seed, and the plain remainder below keeps
    // them, so one seed makes the same text on each platform.
    std::mt19937 random(seed);
    std::string text = "p 1000 " + std::to_string(lines) + "\n";
    // Each round adds exactly one edge, which is what makes the count in the header right. The
    // comment case breaks out of the switch and still gets its edge from the last line; the other
    // two cases write their own edge and continue.
    for (std::uint32_t k = 0; k < lines; ++k) {
        const auto u = random() % 1000 + 1;
        const auto v = random() % 1000 + 1;
        switch (random() % 50) {
            case 0: text += "c a comment with a 1 2 in it\n"; break;
            // The x cannot be read, so the second end keeps its value from the edge before. About
            // one edge in fifty is of this kind.
            case 1: text += "a " + std::to_string(u) + " x\n"; continue;
            // One edge over four lines, one of them blank: the line count has to move on inside an
            // edge for later line numbers to be right.
            case 2: text += "a\n" + std::to_string(u) + "\n\n" + std::to_string(v) + "\n"; continue;
            default: break;
        }
        text += "a " + std::to_string(u) + " " + std::to_string(v) + "\n";
    }
    return text;
}

// Pieces from a few lines up to a megabyte, whose edges a thread then keeps
// in a mapping of its own.
TEST(ParallelReadBySize, CutByItsOwnSizesReadsAsOneThread) {
    // The first row has about 200 KB of text, so at 65536 bytes it makes just a few pieces for up
    // to 16 threads. The second has over two megabytes and pieces of one.
    const struct {
        std::uint32_t lines;
        std::vector<std::size_t> pieceBytes;
        std::vector<unsigned> threads;
        bool threadsParseEveryPiece;
    } cases[] = {
        {20000, {997, 4096, 65536}, {2, 5, 16}, false},
        {250000, {std::size_t{1} << 20}, {3}, true},
    };
    for (const auto& c : cases) {
        const std::string text = manyLines(c.lines, 7);
        ReadOptions options;
        options.limits = kBatchLimits;
        options.into = ReadInto::EdgeList;
        // Read before the loops below set options.threads, which would otherwise change the
        // reference as well.
        const ReadResult expected = readGraphFromText(text, options);
        ASSERT_TRUE(expected.ok()) << expected.message;
        // Makes sure the random text did produce kept values; without them the comparison would
        // say nothing about their count or first line.
        ASSERT_GT(expected.keptLines, 0u);
        for (std::size_t pieceBytes : c.pieceBytes) {
            for (unsigned threads : c.threads) {
                options.threads = threads;
                ReadTuning tuning;
                tuning.pieceBytes = pieceBytes;
                // Nothing is smaller than zero bytes, so no text here falls under this threshold.
                tuning.sequentialBelow = 0;
                tuning.threadsParseEveryPiece = c.threadsParseEveryPiece;
                expectSameRead(readGraphFromText(text, options, tuning), expected,
                               std::to_string(threads) + " threads, pieces of " + std::to_string(pieceBytes));
            }
        }
    }
}

// The watch may stop a read between two pieces; the threads end with it,
// even while a pipe's writer keeps its end open.
TEST(ParallelReadStopped, StopsBetweenPiecesAndEndsItsThreads) {
    const std::string text = manyLines(5000, 3);
    ReadOptions options;
    options.limits = kBatchLimits;
    options.into = ReadInto::EdgeList;
    options.threads = 4;
    int calls = 0;
    // Answers yes twice and no at the third call. The text has about 50 pieces of 1000 bytes, so
    // the third call comes long before the end.
    options.keepGoing = [&calls](const ReadProgress& progress) {
        EXPECT_GT(progress.bytesRead, 0u);
        return ++calls < 3;
    };
    ReadTuning tuning;
    tuning.pieceBytes = 1000;
    tuning.sequentialBelow = 0;
    const ReadResult inMemory = readGraphFromText(text, options, tuning);
    EXPECT_EQ(inMemory.status, ReadStatus::Stopped);
    // Exactly three: after the no, the watch is not asked again.
    EXPECT_EQ(calls, 3);

    // Declared outside the block so that it outlives the Pipe, whose writer polls it.
    std::atomic<bool> release{false};
    {
        Pipe pipe(text, &release);
        // The watch shares this counter. Left at 3, it would say no at its first call and the pipe
        // would be stopped earlier than the text was.
        calls = 0;
        const ReadResult piped = readGraphFromStream(pipe.stream(), options, tuning);
        EXPECT_EQ(piped.status, ReadStatus::Stopped);
        // Set after the read has returned, which shows that the read did not wait for the end of
        // the file; one that did would hang here. It must come before the closing brace, where the
        // Pipe joins its writer.
        release = true;
    }
}

TEST(ParallelReadStopped, AnErrorEndsTheReadWhileThePipeStaysOpen) {
    std::atomic<bool> release{false};
    Pipe pipe("p 3 1\na 1 9\n" + manyLines(5000, 5), &release);
    ReadOptions options;
    options.limits = kBatchLimits;
    options.threads = 3;
    ReadTuning tuning;
    tuning.pieceBytes = 64;
    const ReadResult result = readGraphFromStream(pipe.stream(), options, tuning);
    // An EXPECT on purpose: leaving the test here would skip the release below, and the Pipe's
    // destructor would then wait for its writer without end.
    EXPECT_EQ(result.report, "line 2: Vertex 9 out of range");
    release = true;
}

// With one thread the watch is asked between blocks, never before the second.
TEST(ReadWatch, OneThreadIsAskedBetweenBlocksOnly) {
    const std::string text = manyLines(250000, 9);
    // More than two blocks of 1 MiB, so there are at least two gaps between blocks in which to
    // ask.
    ASSERT_GT(text.size(), std::size_t{2} << 20);
    // A regular file, unlike a pipe, has a size known before it is read, which bytesTotal is
    // checked against below.
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::fwrite(text.data(), 1, text.size(), file);
    std::rewind(file);
    ReadOptions options;
    options.limits = kBatchLimits;
    std::vector<ReadProgress> seen;
    options.keepGoing = [&seen](const ReadProgress& progress) {
        seen.push_back(progress);
        return true;
    };
    ReadResult result = readGraphFromStream(file, options);
    std::fclose(file);
    OwnedGraph graph(result.graph);
    ASSERT_TRUE(result.ok()) << result.message;
    ASSERT_FALSE(seen.empty());
    // One call fewer than there are blocks. A text of 2500000 bytes takes three blocks, and
    // 2499999 / 1048576 is 2; taking 1 off the size keeps a text of exactly two blocks at one
    // call.
    EXPECT_EQ(seen.size(), (text.size() - 1) / (std::size_t{1} << 20));
    // At the first call two blocks have been read, so the progress counts the block about to be
    // parsed as well.
    EXPECT_EQ(seen.front().bytesRead, std::uint64_t{2} << 20);
    EXPECT_EQ(seen.front().bytesTotal, text.size());
    // The same options still hold the watch, so a call during this small read would lengthen the
    // list.
    OwnedGraph small(readGraphFromText("p 2 1\na 1 2\n", options).graph);
    EXPECT_NE(small.get(), nullptr);
    EXPECT_EQ(seen.size(), (text.size() - 1) / (std::size_t{1} << 20)) << "one block: never asked";
}

}  // namespace
}  // namespace kelpor::testing
