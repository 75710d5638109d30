// The file format, case by case: what each text reads as.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "graph/Reader.h"
#include "graph/Storage.h"
#include "tests/support/TestGraphs.h"

namespace kelpor::testing {
namespace {

// A text that must fail, and how. This is a type apart from the ReadCase in
// ParallelReaderTest.cpp: both stand in unnamed namespaces, so the shared name does not clash.
struct ReadCase {
    const char* name;
    std::string text;
    ReadStatus status;
    std::string message;  // only compared for malformed edge lists
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ReaderFailureTest : public ::testing::TestWithParam<ReadCase> {};

// Counts the live blocks around the read. Several texts fail after some edges were already read,
// and what was built for those has to be gone when the result comes back.
TEST_P(ReaderFailureTest, GivesStatusAndMessageAndNoGraph) {
    const ReadCase& c = GetParam();
    const std::int64_t before = liveBlockCount();
    // Passes no limits, so the default of 60000 vertices and 60000 edges applies, which the rows
    // with 60001 step over.
    ReadResult result = readGraphFromText(c.text);
    EXPECT_EQ(result.status, c.status) << "text: " << c.text;
    EXPECT_EQ(result.graph, nullptr) << "a failed read hands back no graph";
    if (result.malformed()) {
        EXPECT_EQ(result.message, c.message);
    }
    EXPECT_EQ(liveBlockCount(), before) << "a failed read releases what it built";
}

// Some numbers are chosen to look valid when cut to 32 bits: 4294967299 would become 3 and
// 4294967297 would become 1. Values past the cap are reported as 999999999999999999. "p edge 3 2"
// gives no counts, since e is no digit: an edge line then fails for want of a vertex count, and
// without one the read gets to the end and fails on the edge count. "p 3 0" fails too, although
// its count matches.
INSTANTIATE_TEST_SUITE_P(
    Format, ReaderFailureTest,
    ::testing::Values(
        ReadCase{"empty_file", "", ReadStatus::NoHeader, ""},
        ReadCase{"blank_line_before_header", "\np 3 2\na 1 2\na 2 3\n", ReadStatus::NoHeader, ""},
        ReadCase{"comment_before_header", "c graph\np 3 2\na 1 2\na 2 3\n", ReadStatus::NoHeader, ""},
        ReadCase{"vertices_above_limit", "p 60001 1\na 1 2\n", ReadStatus::CountsTooLarge, ""},
        ReadCase{"edges_above_limit", "p 1 60001\na 1 1\n", ReadStatus::CountsTooLarge, ""},
        ReadCase{"negative_count", "p -1 1\na 1 1\n", ReadStatus::CountsTooLarge, ""},
        ReadCase{"count_beyond_32_bits", "p 4294967299 1\na 1 1\n", ReadStatus::CountsTooLarge, ""},
        ReadCase{"no_counts_then_edge", "p edge 3 2\na 1 2\na 2 3\n", ReadStatus::NoVertexCount,
                 "Don't know how many vertices\n"},
        ReadCase{"no_counts_no_edge", "p edge 3 2\n", ReadStatus::WrongEdgeCount, "Wrong number of edges\n"},
        ReadCase{"zero_end", "p 5 1\na 0 5\n", ReadStatus::EdgeWithZeroEnd, "Edge with problem <0, 5>\n"},
        ReadCase{"negative_end", "p 3 1\na -1 2\n", ReadStatus::VertexOutOfRange, "Vertex -1 out of range"},
        ReadCase{"end_above_n", "p 3 1\na 2 9\n", ReadStatus::VertexOutOfRange, "Vertex 9 out of range"},
        ReadCase{"end_beyond_32_bits", "p 3 1\na 1 4294967297\n", ReadStatus::VertexOutOfRange,
                 "Vertex 4294967297 out of range"},
        ReadCase{"end_beyond_64_bits", "p 3 1\na 99999999999999999999999 1\n", ReadStatus::VertexOutOfRange,
                 "Vertex 999999999999999999 out of range"},
        // Found by fuzzing: one more digit after a value just below the cap.
        ReadCase{"end_just_below_the_cap_then_a_digit", "p 3 1\na 9999999999999989999 1\n",
                 ReadStatus::VertexOutOfRange, "Vertex 999999999999999999 out of range"},
        ReadCase{"fewer_edge_lines", "p 3 3\na 1 2\na 2 3\n", ReadStatus::WrongEdgeCount, "Wrong number of edges\n"},
        ReadCase{"more_edge_lines", "p 3 1\na 1 2\na 2 3\n", ReadStatus::WrongEdgeCount, "Wrong number of edges\n"},
        ReadCase{"no_edge_lines", "p 3 0\n", ReadStatus::WrongEdgeCount, "Wrong number of edges\n"},
        // Before any edge line an unreadable number has no earlier value: it is 0.
        ReadCase{"first_edge_unreadable", "p 3 1\na x 2\n", ReadStatus::EdgeWithZeroEnd, "Edge with problem <0, 0>\n"},
        // "banana" starts three edge lines; the scans then meet "n" and keep 1 and 2.
        ReadCase{"word_starts_edges", "p 3 2\na 1 2\nbanana\n", ReadStatus::WrongEdgeCount,
                 "Wrong number of edges\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A text that must read, and the graph it gives. The lists need one entry for each of the n
// vertices, an empty one where a vertex has no edge, and they number the vertices from 0 while the
// text numbers them from 1.
struct GraphCase {
    const char* name;
    std::string text;
    std::uint32_t n;
    std::uint32_t m;
    std::vector<std::vector<std::int32_t>> lists;  // adjacency per vertex, in list order
};

void PrintTo(const GraphCase& c, std::ostream* os) { *os << c.name; }

class ReaderGraphTest : public ::testing::TestWithParam<GraphCase> {};

// A new edge goes to the front of the lists of both its ends. For "a 1 2" and then "a 2 3" the
// middle vertex first gets 0 and then 2 ahead of it, so its list reads 2, 0.
TEST_P(ReaderGraphTest, BuildsCountsAndListsInReverseLineOrder) {
    const GraphCase& c = GetParam();
    ReadResult result = readGraphFromText(c.text);
    // Ends the test on a failed read, which has no graph for the lines below to look into.
    ASSERT_TRUE(result.ok()) << result.message;
    OwnedGraph graph(result.graph);
    EXPECT_EQ(graph->vertexCount, c.n);
    EXPECT_EQ(graph->edgeCount, c.m);
    EXPECT_EQ(graph->positions, nullptr) << "no positions until the view lays the graph out";
    // The loop below indexes the expected lists by vertex, so a row with too few of them must stop
    // here.
    ASSERT_EQ(c.lists.size(), c.n);
    for (std::uint32_t v = 0; v < c.n; ++v) EXPECT_EQ(adjacency(graph.get(), v), c.lists[v]) << "vertex " << v;
}

// A loop puts two entries into the list of its one vertex, because each end adds one, and repeated
// edges stay separate. In "a 3 x" the second end keeps the 2 of the line before, so the edge is 3
// 2. The last row has exactly as many edges as the default limit lets through, and its third
// vertex has none.
INSTANTIATE_TEST_SUITE_P(
    Format, ReaderGraphTest,
    ::testing::Values(
        GraphCase{"path_with_comment", "p 3 2\nc a path\na 1 2\na 2 3\n", 3, 2, {{1}, {2, 0}, {1}}},
        GraphCase{"counts_over_line_ends", "p\n 3\n\n2 a 1 2 a 2 3", 3, 2, {{1}, {2, 0}, {1}}},
        GraphCase{"signs_and_tabs", "p +3\t+2\na\t+1\t2\ta 3 +2\n", 3, 2, {{1}, {2, 0}, {1}}},
        GraphCase{"self_loop", "p 1 1\na 1 1\n", 1, 1, {{0, 0}}},
        GraphCase{"parallel_edges", "p 2 2\na 1 2\na 1 2\n", 2, 2, {{1, 1}, {0, 0}}},
        GraphCase{"last_comment_without_line_feed", "p 2 1\na 1 2\nc the end", 2, 1, {{1}, {0}}},
        GraphCase{"letters_inside_comment_do_nothing", "p 2 1\nc a 1 2 s 5\na 1 2\n", 2, 1, {{1}, {0}}},
        GraphCase{"s_skips_one_number", "p 2 1\ns 7\na 1 2\n", 2, 1, {{1}, {0}}},
        GraphCase{"other_characters_skipped", "p 2 1\nx y z ; 1 2 3\na 1 2\n", 2, 1, {{1}, {0}}},
        GraphCase{"carriage_returns", "p 3 2\r\na 1 2\r\na 2 3\r\n", 3, 2, {{1}, {2, 0}, {1}}},
        // An unreadable number keeps the value of the previous edge line.
        GraphCase{"unreadable_keeps_previous", "p 3 2\na 1 2\na 3 x\n", 3, 2, {{1}, {2, 0}, {1}}},
        GraphCase{"limits_accepted", "p 3 60000\n" + [] {
            std::string lines;
            for (int k = 0; k < 60000; ++k) lines += "a 1 2\n";
            return lines;
        }(), 3, 60000, {std::vector<std::int32_t>(60000, 1), std::vector<std::int32_t>(60000, 0), {}}}),
    [](const auto& info) { return std::string(info.param.name); });

// With the rows for 60001 above, this shows that the limits themselves are still allowed. A
// refused header would give CountsTooLarge instead.
TEST(ReaderLimits, HeaderAtBothLimitsIsAccepted) {
    ReadResult result = readGraphFromText("p 60000 60000\n");
    EXPECT_EQ(result.status, ReadStatus::WrongEdgeCount) << "the counts pass; only the missing edges fail";
}

// The default limits refuse 60001 vertices. The edge uses the highest number, so the range check
// has to follow the larger count too.
TEST(ReaderLimits, BatchLimitsLiftTheCap) {
    ReadResult result = readGraphFromText("p 60001 1\na 60001 1\n", kBatchLimits);
    ASSERT_TRUE(result.ok()) << result.message;
    OwnedGraph graph(result.graph);
    EXPECT_EQ(graph->vertexCount, 60001u);
}

TEST(ReaderFiles, MissingFileCannotBeOpened) {
    ReadResult result = readGraph("/nonexistent/kelpor/graph.grf");
    EXPECT_EQ(result.status, ReadStatus::CannotOpen);
    EXPECT_EQ(readGraph("").status, ReadStatus::CannotOpen) << "a cancelled dialog gives the empty path";
}

// On Linux a folder can be opened for reading and fails at the first read, so a check of the open
// alone would not give this status.
TEST(ReaderFiles, FolderCannotBeRead) { EXPECT_EQ(readGraph("/").status, ReadStatus::CannotOpen); }

// Writes the text to a temporary file and reads it back as a stream. The caller owns the graph in
// the result. If no temporary file can be made, it returns a default result.
ReadResult readThroughStream(const std::string& text) {
    std::FILE* file = std::tmpfile();
    if (file == nullptr) return {};
    std::fwrite(text.data(), 1, text.size(), file);
    // C requires a change of position between writing and reading one stream; this also flushes
    // what was written.
    std::rewind(file);
    ReadResult result = readGraphFromStream(file, kBatchLimits);
    std::fclose(file);
    return result;
}

// A stream is read a buffer at a time, text at once: an edge line cut by the
// end of a buffer, at any place and in any of the shapes a scan accepts,
// must read as it does whole.
TEST(ReaderFiles, EdgeLinesCutByABufferEndReadAsWhole) {
    // Has to equal what the reader takes from a stream at a time. With another size the cuts below
    // would fall in the middle of a buffer and the test would pass without trying them.
    constexpr std::size_t kBuffer = std::size_t{1} << 20;
    // The second line has -0 as an end, which is a zero end and makes the read fail, so the error
    // is compared across a cut as well.
    const std::string lines[] = {"a 12 3\n", "a\t+4  -0 \r\n", "a 0000000000000000000007 2\n", "a 5 6 \n\n \n"};
    for (const std::string& line : lines) {
        for (std::size_t cut = 0; cut <= line.size(); ++cut) {
            std::string text = "p 12 2\nc ";
            // Places exactly `cut` bytes of the line in the first buffer. The text so far has 9
            // bytes and the line feed after the padding is 1, so the line starts at kBuffer - cut.
            // With a cut of 0 it opens the second buffer; with a cut of 7, "a 12 3\n" just fits
            // into the first.
            text.append(kBuffer - text.size() - 1 - cut, 'x');
            text += "\n" + line + "a 1 2\n";
            ReadResult whole = readGraphFromText(text, kBatchLimits);
            ReadResult streamed = readThroughStream(text);
            SCOPED_TRACE("line \"" + line + "\" cut after " + std::to_string(cut) + " bytes");
            ASSERT_EQ(streamed.status, whole.status) << streamed.message;
            EXPECT_EQ(streamed.message, whole.message);
            // A line that fails has no graph on either side, and its status and message were
            // compared above.
            if (!whole.ok()) continue;
            OwnedGraph a(whole.graph), b(streamed.graph);
            for (std::uint32_t v = 0; v < 12; ++v) EXPECT_EQ(adjacency(a.get(), v), adjacency(b.get(), v)) << v;
        }
    }
}

// A round adds 32 bytes, so the text has about 6.4 million and takes several refills of 1 MiB. The
// comments hold the letters p and a, which would count as header and edge letters if a refill lost
// track of being inside a comment. The edge count at the end shows that no line was lost or read
// twice. It is above 60000, hence the batch limits.
TEST(ReaderFiles, ReadsABufferLargerThanOneRefill) {
    std::string text = "p 2 200000\n";
    for (int k = 0; k < 200000; ++k) text += "c padding padding padding\na 1 2\n";
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::fwrite(text.data(), 1, text.size(), file);
    std::rewind(file);
    ReadResult result = readGraphFromStream(file, kBatchLimits);
    std::fclose(file);
    ASSERT_TRUE(result.ok()) << result.message;
    OwnedGraph graph(result.graph);
    EXPECT_EQ(graph->edgeCount, 200000u);
}

}  // namespace
}  // namespace kelpor::testing
