// The DIMACS and Matrix Market readers: what each text reads as, compared
// with the same graph in the program's own format, and why a text is refused.
#include <algorithm>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "graph/Formats.h"
#include "graph/Storage.h"
#include "tests/support/TestGraphs.h"

namespace kelpor::testing {
namespace {

// The first number bounds vertices and the second bounds edges: five vertices with three edges
// still read, while a DIMACS header declaring 4 edges is refused as outside 0 .. 3. Limits this
// low let a test reach the boundary with a handful of lines.
constexpr ReadLimits kSmallLimits{5, 3};
const std::string kPatternBanner = "%%MatrixMarket matrix coordinate pattern general\n";
const std::string kIntegerBanner = "%%MatrixMarket matrix coordinate integer general\n";
const std::string kRealBanner = "%%MatrixMarket matrix coordinate real general\n";
const std::string kComplexBanner = "%%MatrixMarket matrix coordinate complex general\n";

// Position v of the result holds the list of vertex v, counted from 0. A vertex without edges
// still gets an entry, an empty one, so the outer length equals the vertex count and a comparison
// also notices isolated vertices that are lost or added.
std::vector<std::vector<std::int32_t>> allLists(const GraphData* graph) {
    std::vector<std::vector<std::int32_t>> lists;
    for (std::uint32_t v = 0; v < graph->vertexCount; ++v) lists.push_back(adjacency(graph, v));
    return lists;
}

// The same counts and every list in the same order: the engine's result
// depends on that order, so edges must go in as the file lists them.
void expectSameGraph(const GraphData* actual, const std::string& grf) {
    // The expected graph goes through the reader of the program's own format, so a case can state
    // its graph as short text. The checks below are EXPECTs, so one failing run reports both
    // counts and the lists together.
    OwnedGraph expected = graphFromText(grf);
    EXPECT_EQ(actual->vertexCount, expected->vertexCount);
    EXPECT_EQ(actual->edgeCount, expected->edgeCount);
    EXPECT_EQ(allLists(actual), allLists(expected.get()));
}

// Gives the stream reader the same bytes that the text reader gets from memory. The limits are
// passed on unchanged, and a graph in the result belongs to the caller, since closing the scratch
// file ends only the stream.
ReadResult readThroughStream(InputFormat format, const std::string& text, ReadLimits limits) {
    std::FILE* file = std::tmpfile();
    // Without a scratch file the helper returns an ordinary failed result, so the caller's ASSERT
    // on ok() stops the test with this message before a null stream is used.
    if (file == nullptr) {
        ReadResult failed;
        failed.status = ReadStatus::CannotOpen;
        failed.message = "no scratch file";
        return failed;
    }
    // tmpfile opens in binary mode, so carriage returns and byte order marks arrive exactly as the
    // case spells them.
    std::fwrite(text.data(), 1, text.size(), file);
    // Moves back to the start, and is also needed between the write and the read: C requires a
    // flush or a repositioning when an update stream changes from output to input.
    std::rewind(file);
    ReadResult result = readGraphInFromStream(format, file, limits);
    std::fclose(file);
    return result;
}

struct GraphCase {
    const char* name;
    InputFormat format;
    std::string text;
    std::string grf;  // the same graph, edges in the same order
    // The default lets most rows stop after the graph text. It has to stay the last member,
    // because rows are filled by position and only those that test a boundary name kSmallLimits.
    ReadLimits limits = kDesktopLimits;
};

// GoogleTest finds this overload through the argument's namespace and prints the name where it
// would otherwise dump the bytes of the struct. It must stay in the same namespace as GraphCase to
// be found.
void PrintTo(const GraphCase& c, std::ostream* os) { *os << c.name; }

class FormatsGraphTest : public ::testing::TestWithParam<GraphCase> {};

// Runs once for each row of both graph tables. A failed read ends the test at the ASSERT, so the
// owner is built only from the graph of a successful read and then keeps it through the
// comparison, whether that passes or not.
TEST_P(FormatsGraphTest, ReadsAsTheSameGrfGraph) {
    const GraphCase& c = GetParam();
    ReadResult result = readGraphInFromText(c.format, c.text, c.limits);
    ASSERT_TRUE(result.ok()) << result.message;
    OwnedGraph graph(result.graph);
    expectSameGraph(graph.get(), c.grf);
}

// Repeats the same rows through a FILE, where the input arrives in pieces. A row that passes above
// and fails here points at the handling of the stream and not at the grammar.
TEST_P(FormatsGraphTest, ReadsTheSameThroughAStream) {
    const GraphCase& c = GetParam();
    ReadResult result = readThroughStream(c.format, c.text, c.limits);
    ASSERT_TRUE(result.ok()) << result.message;
    OwnedGraph graph(result.graph);
    expectSameGraph(graph.get(), c.grf);
}

// Each "e u v" line must become one "a u v" line in the same place, with loops and parallel edges
// kept and a weight read but dropped. The comment of 200000 characters must pass although an edge
// line above 65536 is refused. A hex escape runs on while hex digits follow: the "p" after \xbf
// ends it, but a text beginning with "c" or "e" would have to be split into two literals.
const GraphCase kDimacsGraphs[] = {
        GraphCase{"comments_before_and_between", InputFormat::Dimacs,
                  "c a path\np edge 3 2\nc between\ne 1 2\ne 2 3\n", "p 3 2\na 1 2\na 2 3\n"},
        GraphCase{"star_keeps_file_order", InputFormat::Dimacs, "p edge 4 3\ne 1 3\ne 1 2\ne 4 1\n",
                  "p 4 3\na 1 3\na 1 2\na 4 1\n"},
        GraphCase{"col_header", InputFormat::Dimacs, "p col 3 2\ne 1 2\ne 3 2\n", "p 3 2\na 1 2\na 3 2\n"},
        GraphCase{"carriage_returns", InputFormat::Dimacs, "c x\r\np edge 3 2\r\ne 1 2\r\ne 2 3\r\n",
                  "p 3 2\na 1 2\na 2 3\n"},
        GraphCase{"blank_lines_tabs_no_last_line_feed", InputFormat::Dimacs,
                  "\n  p\tedge  3 2 \n\n\te 1\t2\n   \ne 2 3", "p 3 2\na 1 2\na 2 3\n"},
        GraphCase{"loops_and_parallel_edges_kept", InputFormat::Dimacs, "p edge 2 3\ne 1 1\ne 1 2\ne 2 1\n",
                  "p 2 3\na 1 1\na 1 2\na 2 1\n"},
        GraphCase{"signed_numbers", InputFormat::Dimacs, "p edge +2 +1\ne +1 2\n", "p 2 1\na 1 2\n"},
        GraphCase{"comment_longer_than_a_line", InputFormat::Dimacs,
                  "c " + std::string(200000, 'x') + "\np edge 2 1\ne 1 2\n", "p 2 1\na 1 2\n"},
        GraphCase{"weights_ignored", InputFormat::Dimacs, "p edge 3 2\ne 1 2 7\ne 2 3 -0.5\n",
                  "p 3 2\na 1 2\na 2 3\n"},
        GraphCase{"byte_order_mark_skipped", InputFormat::Dimacs, "\xef\xbb\xbfp edge 2 1\ne 1 2\n", "p 2 1\na 1 2\n"},
        GraphCase{"counts_at_the_limits", InputFormat::Dimacs, "p edge 5 3\ne 1 2\ne 3 4\ne 5 5\n",
                  "p 5 3\na 1 2\na 3 4\na 5 5\n", kSmallLimits}};

// The lambda turns the row's name into the last part of the test name, so names must be unique
// within a table and use only letters, digits and underscores. The prefix separates the tables,
// which share names such as byte_order_mark_skipped.
INSTANTIATE_TEST_SUITE_P(Dimacs, FormatsGraphTest, ::testing::ValuesIn(kDimacsGraphs),
                         [](const auto& info) { return std::string(info.param.name); });

// Unlike DIMACS edges, entries that join the same two vertices merge, whichever end comes first.
// In the last row six entries reduce to the pairs 1-2, 2-3 and 3-4, exactly the three edges
// allowed, so the edge limit applies to distinct pairs and not to the declared entry count. Values
// never decide whether an edge exists: "3 3 0" still gives a loop at 3. The hermitian row lists an
// entry above the diagonal, which passes because these reads are not strict.
const GraphCase kMtxGraphs[] = {
        GraphCase{"pattern_with_comments", InputFormat::Mtx, kPatternBanner + "% a path\n%\n3 3 2\n1 2\n2 3\n",
                  "p 3 2\na 1 2\na 2 3\n"},
        GraphCase{"banner_in_any_case", InputFormat::Mtx,
                  "%%matrixmarket MATRIX Coordinate PATTERN General\n3 3 2\n1 2\n2 3\n", "p 3 2\na 1 2\na 2 3\n"},
        GraphCase{"integer_symmetric", InputFormat::Mtx,
                  "%%MatrixMarket matrix coordinate integer symmetric\n3 3 3\n2 1 -4\n3 2 +7\n3 3 0\n",
                  "p 3 3\na 2 1\na 3 2\na 3 3\n"},
        GraphCase{"real_values", InputFormat::Mtx,
                  kRealBanner + "3 3 5\n1 2 1.5\n2 3 -2e-3\n3 1 .5\n1 1 7.\n2 2 1E+10\n",
                  "p 3 5\na 1 2\na 2 3\na 3 1\na 1 1\na 2 2\n"},
        GraphCase{"skew_symmetric", InputFormat::Mtx,
                  "%%MatrixMarket matrix coordinate real skew-symmetric\n3 3 2\n2 1 1.0\n3 2 -1.0\n",
                  "p 3 2\na 2 1\na 3 2\n"},
        // Mirror pairs and repeats are one edge, placed where the pair first appears.
        GraphCase{"general_mirrors_once_in_first_order", InputFormat::Mtx,
                  kPatternBanner + "3 3 5\n2 1\n1 3\n1 2\n3 1\n2 3\n", "p 3 3\na 2 1\na 1 3\na 2 3\n"},
        GraphCase{"symmetric_repeat_once", InputFormat::Mtx,
                  "%%MatrixMarket matrix coordinate pattern symmetric\n3 3 3\n2 1\n2 1\n3 1\n",
                  "p 3 2\na 2 1\na 3 1\n"},
        GraphCase{"diagonal_is_one_loop", InputFormat::Mtx, kPatternBanner + "2 2 3\n1 1\n1 1\n2 1\n",
                  "p 2 2\na 1 1\na 2 1\n"},
        GraphCase{"carriage_returns_and_blank_lines", InputFormat::Mtx,
                  "%%MatrixMarket matrix coordinate pattern general\r\n% c\r\n\r\n3 3 2\r\n1 2\r\n\r\n% mid\r\n2 3\r\n",
                  "p 3 2\na 1 2\na 2 3\n"},
        GraphCase{"complex_as_its_pattern", InputFormat::Mtx, kComplexBanner + "3 3 2\n1 2 1.0 -2.5\n2 3 0 1e3\n",
                  "p 3 2\na 1 2\na 2 3\n"},
        GraphCase{"hermitian_mirrors_once", InputFormat::Mtx,
                  "%%MatrixMarket matrix coordinate complex hermitian\n3 3 3\n2 1 1 1\n1 2 1 -1\n3 3 2 0\n",
                  "p 3 2\na 2 1\na 3 3\n"},
        GraphCase{"byte_order_mark_skipped", InputFormat::Mtx, "\xef\xbb\xbf" + kPatternBanner + "2 2 1\n1 2\n",
                  "p 2 1\na 1 2\n"},
        GraphCase{"entries_beyond_the_edge_limit_that_dedupe_within_it", InputFormat::Mtx,
                  kPatternBanner + "4 4 6\n1 2\n2 1\n2 3\n3 2\n3 4\n4 3\n", "p 4 3\na 1 2\na 2 3\na 3 4\n",
                  kSmallLimits}};

INSTANTIATE_TEST_SUITE_P(Mtx, FormatsGraphTest, ::testing::ValuesIn(kMtxGraphs),
                         [](const auto& info) { return std::string(info.param.name); });

// The program's own format cannot say "no edges"; the others can.
TEST(FormatsEdgeless, CountsWithoutEdgesReadAsEdgelessGraphs) {
    // Both formats are tried with vertices but no edges and with nothing at all, since a count of
    // zero is valid for either number.
    const std::pair<InputFormat, std::string> texts[] = {
        {InputFormat::Dimacs, "p edge 4 0\n"},
        {InputFormat::Dimacs, "p edge 0 0\n"},
        {InputFormat::Mtx, kPatternBanner + "4 4 0\n"},
        {InputFormat::Mtx, kPatternBanner + "0 0 0\n"},
    };
    for (const auto& [format, text] : texts) {
        ReadResult result = readGraphInFromText(format, text, kDesktopLimits);
        ASSERT_TRUE(result.ok()) << text << result.message;
        OwnedGraph graph(result.graph);
        EXPECT_EQ(graph->edgeCount, 0u) << text;
        // The sized constructor makes that many empty lists, so "p edge 4 0" must give four empty
        // lists and "p edge 0 0" none. The size comes from the graph that was read, so this line
        // checks the lists and not the vertex count itself.
        EXPECT_EQ(allLists(graph.get()), std::vector<std::vector<std::int32_t>>(graph->vertexCount)) << text;
    }
}

// The message is compared whole, including its line number, so adding or removing a line in a
// row's text usually means changing the message as well.
struct FailureCase {
    const char* name;
    InputFormat format;
    std::string text;
    ReadStatus status;
    std::string message;
    ReadLimits limits = kDesktopLimits;
};

// Some rows hold lines of more than 70000 characters, which would swamp a failure report if the
// struct were printed in full.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class FormatsFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FormatsFailureTest, GivesStatusAndMessageAndNoGraph) {
    const FailureCase& c = GetParam();
    // Taken before the read, because only the difference counts: blocks that were already live for
    // other reasons cancel out in the last check.
    const std::int64_t before = liveBlockCount();
    ReadResult result = readGraphInFromText(c.format, c.text, c.limits);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.message, c.message);
    EXPECT_EQ(result.graph, nullptr) << "a failed read hands back no graph";
    EXPECT_FALSE(result.malformed()) << "only the program's own format has prescribed messages";
    EXPECT_EQ(liveBlockCount(), before) << "a failed read releases what it built";
}

// Fixes the format and the status for the largest group of rows and leaves the limits at their
// default. Rows that expect CountsTooLarge or need small limits spell out a FailureCase instead.
FailureCase dimacsSyntax(const char* name, std::string text, std::string message) {
    return {name, InputFormat::Dimacs, std::move(text), ReadStatus::SyntaxError, std::move(message)};
}

FailureCase mtxSyntax(const char* name, std::string text, std::string message) {
    return {name, InputFormat::Mtx, std::move(text), ReadStatus::SyntaxError, std::move(message)};
}

const std::string kDimacsHeaderForm = "line 1: expected \"p edge <vertices> <edges>\"";
const std::string kDimacsEdgeForm = "line 2: expected \"e <u> <v>\" or \"e <u> <v> <weight>\"";
const std::string kBannerForm = "line 1: expected \"%%MatrixMarket matrix coordinate <field> <symmetry>\"";

INSTANTIATE_TEST_SUITE_P(
    Dimacs, FormatsFailureTest,
    ::testing::Values(
        dimacsSyntax("empty", "", "no \"p edge\" header: the file is empty"),
        dimacsSyntax("only_comments", "c nothing\n\n", "no \"p edge\" header"),
        dimacsSyntax("header_without_edge_count", "p edge 3\n", kDimacsHeaderForm),
        dimacsSyntax("header_of_another_kind", "p graph 3 2\n", kDimacsHeaderForm),
        dimacsSyntax("header_with_extra_word", "p edge 3 2 9\n", kDimacsHeaderForm),
        dimacsSyntax("header_count_not_a_number", "p edge 3 2x\n", kDimacsHeaderForm),
        dimacsSyntax("second_header", "p edge 2 1\np edge 2 1\ne 1 2\n",
                     "line 2: second header (the first is on line 1)"),
        dimacsSyntax("edge_before_header", "c x\ne 1 2\np edge 2 1\n", "line 2: edge before the header"),
        dimacsSyntax("edge_with_one_end", "p edge 2 1\ne 1\n", kDimacsEdgeForm),
        dimacsSyntax("edge_with_two_extra_words", "p edge 2 1\ne 1 2 3 4\n", kDimacsEdgeForm),
        dimacsSyntax("edge_end_not_a_number", "p edge 2 1\ne 1 b\n", kDimacsEdgeForm),
        dimacsSyntax("weight_not_a_number", "p edge 2 1\ne 1 2 heavy\n", kDimacsEdgeForm),
        dimacsSyntax("type_letter_glued_to_number", "p edge 2 1\ne1 2\n", "line 2: unknown line type 'e1'"),
        dimacsSyntax("unknown_line_type", "p edge 2 1\nx 1 2\n", "line 2: unknown line type 'x'"),
        dimacsSyntax("zero_vertex", "p edge 3 1\ne 0 2\n", "line 2: vertex 0 out of range 1..3"),
        dimacsSyntax("vertex_above_count", "p edge 10 1\n\ne 12 1\n", "line 3: vertex 12 out of range 1..10"),
        dimacsSyntax("negative_vertex", "p edge 3 1\ne 1 -2\n", "line 2: vertex -2 out of range 1..3"),
        dimacsSyntax("vertex_beyond_64_bits", "p edge 3 1\ne 1 99999999999999999999999\n",
                     "line 2: vertex 99999999999999999999999 out of range 1..3"),
        dimacsSyntax("long_vertex_quoted_in_part", "p edge 3 1\ne 1 " + std::string(50, '7') + "\n",
                     "line 2: vertex " + std::string(40, '7') + "... out of range 1..3"),
        dimacsSyntax("carriage_returns_count_no_lines", "p edge 2 1\r\ne 1 3\r\n",
                     "line 2: vertex 3 out of range 1..2"),
        dimacsSyntax("fewer_edges_than_declared", "p edge 3 2\ne 1 2\n",
                     "file ends after 1 of 2 edges declared on line 1"),
        dimacsSyntax("more_edges_than_declared", "c\np edge 3 1\ne 1 2\ne 2 3\n",
                     "line 4: more edges than the 1 declared on line 2"),
        dimacsSyntax("line_too_long", "p edge 2 1\ne 1 2" + std::string(70000, ' ') + "\n",
                     "line 2: longer than 65536 characters"),
        FailureCase{"vertices_above_limit", InputFormat::Dimacs, "p edge 60001 1\n", ReadStatus::CountsTooLarge,
                    "line 1: the vertex count 60001 is outside 0 .. 60000"},
        FailureCase{"edges_above_limit", InputFormat::Dimacs, "p edge 5 4\n", ReadStatus::CountsTooLarge,
                    "line 1: the edge count 4 is outside 0 .. 3", kSmallLimits},
        FailureCase{"negative_count", InputFormat::Dimacs, "p edge -2 0\n", ReadStatus::CountsTooLarge,
                    "line 1: the vertex count -2 is outside 0 .. 60000"},
        FailureCase{"count_beyond_64_bits", InputFormat::Dimacs, "p edge 1 99999999999999999999\n",
                    ReadStatus::CountsTooLarge, "line 1: the edge count 99999999999999999999 is outside 0 .. 60000"}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Mtx, FormatsFailureTest,
    ::testing::Values(
        mtxSyntax("empty", "", "no \"%%MatrixMarket\" banner: the file is empty"),
        mtxSyntax("comment_before_banner", "% a\n" + kPatternBanner + "1 1 0\n", kBannerForm),
        mtxSyntax("blank_line_before_banner", "\n" + kPatternBanner + "1 1 0\n", kBannerForm),
        mtxSyntax("banner_without_symmetry", "%%MatrixMarket matrix coordinate pattern\n1 1 0\n", kBannerForm),
        mtxSyntax("banner_with_extra_word", "%%MatrixMarket matrix coordinate pattern general x\n1 1 0\n",
                  kBannerForm),
        mtxSyntax("unknown_format", "%%MatrixMarket matrix sparse pattern general\n1 1 0\n", kBannerForm),
        mtxSyntax("vector_object", "%%MatrixMarket vector coordinate pattern general\n1 1 0\n",
                  "line 1: the object is \"vector\", not \"matrix\""),
        mtxSyntax("dense_array", "%%MatrixMarket matrix array real general\n2 2\n1\n2\n3\n4\n",
                  "line 1: dense \"array\" matrices are not supported, only \"coordinate\""),
        mtxSyntax("complex_entry_with_one_part", kComplexBanner + "3 3 1\n1 2 1.0\n",
                  "line 3: the entry needs a real and an imaginary part"),
        mtxSyntax("complex_part_a_word", kComplexBanner + "3 3 1\n1 2 1.0 i\n", "line 3: \"i\" is not a real number"),
        mtxSyntax("complex_entry_with_three_parts", kComplexBanner + "3 3 1\n1 2 1 2 3\n",
                  "line 3: expected \"<row> <column> <real> <imaginary>\""),
        mtxSyntax("unknown_field", "%%MatrixMarket matrix coordinate double general\n1 1 0\n",
                  "line 1: unknown field \"double\"; expected pattern, integer, real or complex"),
        mtxSyntax("unknown_symmetry", "%%MatrixMarket matrix coordinate real upper\n1 1 0\n",
                  "line 1: unknown symmetry \"upper\"; expected general, symmetric, skew-symmetric or hermitian"),
        mtxSyntax("no_size_line", kPatternBanner + "% only comments\n\n",
                  "file ends before the size line \"<rows> <columns> <entries>\""),
        mtxSyntax("size_line_of_two_numbers", kPatternBanner + "3 3\n",
                  "line 2: expected \"<rows> <columns> <entries>\""),
        mtxSyntax("not_square", kPatternBanner + "% c\n3 4 0\n",
                  "line 3: matrix is 3 x 4; a graph needs a square matrix"),
        mtxSyntax("negative_entry_count", kPatternBanner + "3 3 -1\n", "line 2: negative entry count -1"),
        mtxSyntax("fewer_entries_than_declared", kPatternBanner + "3 3 2\n1 2\n",
                  "file ends after 1 of 2 entries declared on line 2"),
        mtxSyntax("more_entries_than_declared", kPatternBanner + "3 3 1\n1 2\n% c\n2 3\n",
                  "line 5: more entries than the 1 declared on line 2"),
        mtxSyntax("row_above_count", kPatternBanner + "3 3 1\n4 1\n", "line 3: row 4 out of range 1..3"),
        mtxSyntax("zero_column", kPatternBanner + "3 3 1\n1 0\n", "line 3: column 0 out of range 1..3"),
        mtxSyntax("index_beyond_64_bits", kPatternBanner + "3 3 1\n1 18446744073709551617\n",
                  "line 3: column 18446744073709551617 out of range 1..3"),
        mtxSyntax("entry_with_one_index", kPatternBanner + "3 3 1\n1\n", "line 3: expected \"<row> <column>\""),
        mtxSyntax("pattern_entry_with_value", kPatternBanner + "3 3 1\n1 2 1.0\n",
                  "line 3: expected \"<row> <column>\""),
        mtxSyntax("integer_entry_without_value", kIntegerBanner + "3 3 1\n1 2\n",
                  "line 3: the entry has no value; integer matrices need one"),
        mtxSyntax("real_entry_without_value", kRealBanner + "3 3 1\n1 2 \n",
                  "line 3: the entry has no value; real matrices need one"),
        mtxSyntax("integer_entry_with_real_value", kIntegerBanner + "3 3 1\n1 2 1.5\n",
                  "line 3: \"1.5\" is not an integer"),
        mtxSyntax("real_value_a_word", kRealBanner + "3 3 1\n1 2 abc\n", "line 3: \"abc\" is not a real number"),
        mtxSyntax("real_value_without_exponent_digits", kRealBanner + "3 3 1\n1 2 1e\n",
                  "line 3: \"1e\" is not a real number"),
        mtxSyntax("real_value_only_a_point", kRealBanner + "3 3 1\n1 2 .\n", "line 3: \".\" is not a real number"),
        mtxSyntax("real_value_two_points", kRealBanner + "3 3 1\n1 2 1.2.3\n",
                  "line 3: \"1.2.3\" is not a real number"),
        mtxSyntax("real_entry_with_two_values", kRealBanner + "3 3 1\n1 2 1.0 2.0\n",
                  "line 3: expected \"<row> <column> <value>\""),
        mtxSyntax("line_too_long", kPatternBanner + "3 3 1\n1 2" + std::string(70000, '\t') + "\n",
                  "line 3: longer than 65536 characters"),
        FailureCase{"rows_above_limit", InputFormat::Mtx, kPatternBanner + "60001 60001 0\n",
                    ReadStatus::CountsTooLarge, "line 2: the row count 60001 is outside 0 .. 60000"},
        FailureCase{"distinct_edges_above_limit", InputFormat::Mtx,
                    kPatternBanner + "5 5 5\n1 2\n2 1\n2 3\n3 4\n4 5\n", ReadStatus::CountsTooLarge,
                    "line 7: more than 3 distinct edges", kSmallLimits}),
    [](const auto& info) { return std::string(info.param.name); });

// Lines the rules of Matrix Market do not allow: read with a warning that
// names the first, or refused with it when strict.
struct WarningCase {
    const char* name;
    std::string text;
    // Counts the lines that drew a warning, while the two members below describe the earliest of
    // them. The text in first has no "line N: " in front, because the strict check adds it.
    std::uint64_t lines;
    std::uint64_t firstLine;
    std::string first;
};

void PrintTo(const WarningCase& c, std::ostream* os) { *os << c.name; }

class MtxRuleTest : public ::testing::TestWithParam<WarningCase> {};

// Reads one text twice with options that differ only in strict, so a row proves both that the
// lenient read succeeds with the right warnings and that the strict read stops at the first of
// them.
TEST_P(MtxRuleTest, WarnsOrWhenStrictRefuses) {
    const WarningCase& c = GetParam();
    ReadOptions options;
    options.limits = kDesktopLimits;
    options.into = ReadInto::EdgeList;
    const ReadResult lenient = readGraphInFromText(InputFormat::Mtx, c.text, options);
    ASSERT_TRUE(lenient.ok()) << lenient.message;
    EXPECT_EQ(lenient.warnedLines, c.lines);
    EXPECT_EQ(lenient.firstWarnedLine, c.firstLine);
    EXPECT_EQ(lenient.firstWarning, c.first);
    // The same options object is changed and reused, so this line has to come after the lenient
    // read.
    options.strict = true;
    const ReadResult strict = readGraphInFromText(InputFormat::Mtx, c.text, options);
    EXPECT_EQ(strict.status, ReadStatus::SyntaxError);
    EXPECT_EQ(strict.message, "line " + std::to_string(c.firstLine) + ": " + c.first);
}

INSTANTIATE_TEST_SUITE_P(
    Mtx, MtxRuleTest,
    ::testing::Values(
        WarningCase{"not_a_number", kRealBanner + "3 3 2\n1 2 NaN\n3 2 nan\n", 2, 3, "\"NaN\" is not a finite number"},
        WarningCase{"infinite", kComplexBanner + "3 3 1\n1 2 0 -inf\n", 1, 3, "\"-inf\" is not a finite number"},
        WarningCase{"beyond_a_double", kRealBanner + "% c\n3 3 2\n1 2 1\n2 3 -1e999\n", 1, 5,
                    "\"-1e999\" is beyond the range of a double"},
        WarningCase{"beyond_64_bits", kIntegerBanner + "3 3 1\n1 2 12345678901234567890123\n", 1, 3,
                    "\"12345678901234567890123\" is beyond 64 bits"},
        WarningCase{"symmetric_upper_entry", "%%MatrixMarket matrix coordinate pattern symmetric\n3 3 3\n2 1\n3 3\n2 3\n", 1,
                    5, "(2, 3) is above the diagonal, which a symmetric matrix does not list"},
        WarningCase{"skew_symmetric_diagonal_entry",
                    "%%MatrixMarket matrix coordinate real skew-symmetric\n3 3 2\n2 1 1\n3 3 0\n", 1, 4,
                    "(3, 3) is on the diagonal, which a skew-symmetric matrix does not list"},
        WarningCase{"hermitian_upper_entry",
                    "%%MatrixMarket matrix coordinate complex hermitian\n3 3 2\n1 3 1 1\n2 1 1 0\n", 1, 3,
                    "(1, 3) is above the diagonal, which a hermitian matrix does not list"},
        WarningCase{"pattern_hermitian", "%%MatrixMarket matrix coordinate Pattern hermitian\n3 3 2\n2 1\n1 2\n", 2, 1,
                    "a hermitian matrix needs the field complex, not pattern"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MtxRules, ValuesInRangeAndLowerTrianglesWarnNothing) {
    // A braced list in a range-for needs elements of one type. The first two are strings because
    // they are sums with a banner, so the bare literals have to be wrapped in std::string to
    // match.
    for (const std::string& text :
         {kRealBanner + "3 3 2\n1 2 1e-999\n2 3 1.7e308\n",
          kIntegerBanner + "3 3 2\n1 2 -9223372036854775808\n2 3 9223372036854775807\n",
          std::string("%%MatrixMarket matrix coordinate integer symmetric\n3 3 2\n2 1 1\n3 3 1\n"),
          std::string("%%MatrixMarket matrix coordinate pattern general\n3 3 2\n1 2\n2 1\n")}) {
        ReadOptions options;
        // Strict turns a warning into a refusal, so ok() alone would reveal one, and the count is
        // checked on top. The values sit at the edges of what is allowed: 1e-999 is too small for
        // a double yet draws no warning, 1.7e308 is just below the largest double, and the
        // integers are the smallest and largest of 64 bits.
        options.strict = true;
        options.into = ReadInto::EdgeList;
        const ReadResult result = readGraphInFromText(InputFormat::Mtx, text, options);
        EXPECT_TRUE(result.ok()) << text << ": " << result.message;
        EXPECT_EQ(result.warnedLines, 0u) << text;
    }
}

TEST(FormatNames, TheFourNamesInAnyCase) {
    EXPECT_EQ(parseInputFormat("grf"), InputFormat::Grf);
    EXPECT_EQ(parseInputFormat("DIMACS"), InputFormat::Dimacs);
    EXPECT_EQ(parseInputFormat("Mtx"), InputFormat::Mtx);
    EXPECT_EQ(parseInputFormat("edges"), InputFormat::Edges);
    // A name must match as a whole: a trailing space or a missing letter gives no format. The word
    // "col" is refused here although the ending ".col" means DIMACS in a file name.
    for (const char* name : {"", "mtx ", "col", "matrixmarket", "edge"}) {
        EXPECT_EQ(parseInputFormat(name), std::nullopt) << name;
    }
}

TEST(FormatNames, FileNamesInAnyCaseAndBehindGz) {
    const std::pair<const char*, InputFormat> names[] = {
        {"g.mtx", InputFormat::Mtx},        {"G.MTX", InputFormat::Mtx},     {"g.mtx.gz", InputFormat::Mtx},
        {"g.Dimacs.GZ", InputFormat::Dimacs}, {"g.col", InputFormat::Dimacs}, {"g.grf.gz", InputFormat::Grf},
        {"g.gz", InputFormat::Grf},          {"mtx", InputFormat::Grf},       {"g.txt", InputFormat::Grf},
        {"g.edges", InputFormat::Edges},     {"g.EdgeList.gz", InputFormat::Edges},
    };
    // A trailing ".gz" is set aside before the ending is looked at, in any case, so "g.mtx.gz" is
    // Matrix Market. What remains of "g.gz" has no ending, and "mtx" without a point is not one,
    // so both fall back to the program's own format.
    for (const auto& [name, format] : names) EXPECT_EQ(formatOfPath(name), format) << name;
    // formatNamedBy reports the absence of a known ending where formatOfPath substitutes Grf. A
    // caller that wants to look at the content next needs this one, since the other cannot tell
    // "g.txt" from "g.grf".
    for (const char* unnamed : {"g.gz", "mtx", "g.txt", "g.edge"}) EXPECT_EQ(formatNamedBy(unnamed), std::nullopt);
    EXPECT_EQ(formatNamedBy("g.GRF"), InputFormat::Grf);
}

// What an input's first bytes look like decides where no name does.
TEST(FormatNames, FirstLinesLookLikeTheirFormat) {
    // A leading "p" is shared by two formats, and the next word decides: "edge" or "col" means
    // DIMACS, while a number or nothing at all means Grf. An edge list needs numbers at both ends,
    // so "1 x" is not recognised. The last row hides a good edge line behind 64 line feeds and
    // expects no answer, so the search gives up before reaching it.
    const std::pair<std::string, std::optional<InputFormat>> starts[] = {
        {"p 3 2\na 1 2\n", InputFormat::Grf},
        {"p\n3 2", InputFormat::Grf},
        {"p", InputFormat::Grf},
        {"\xef\xbb\xbfp 3 2\n", InputFormat::Grf},
        {"p edge 3 2\ne 1 2\n", InputFormat::Dimacs},
        {"p  col 3 2\n", InputFormat::Dimacs},
        {"c a path\n\nc\np edge 3 2\n", InputFormat::Dimacs},
        {"e 1 2\n", InputFormat::Dimacs},
        {"%%matrixMARKET matrix coordinate pattern general\n", InputFormat::Mtx},
        {"\xef\xbb\xbf%%MatrixMarket matrix", InputFormat::Mtx},
        {"# from 0\n% too\n0 1\n", InputFormat::Edges},
        {"\t3 4 1.5\r\n", InputFormat::Edges},
        {"", std::nullopt},
        {"hello\n0 1\n", std::nullopt},
        {"1 x\n", std::nullopt},
        {std::string(64, '\n') + "0 1\n", std::nullopt},
    };
    for (const auto& [start, format] : starts) EXPECT_EQ(formatLookedLike(start), format) << start;
}

TEST(FormatsGrf, EveryEntryPointReadsAsTheGrfReader) {
    // Vertex 9 of 3 is also a fault in DIMACS, but there it gives SyntaxError and a message with a
    // line number. Here the status and the wording must be those of the program's own format,
    // whichever entry point is used.
    const std::string bad = "p 3 1\na 2 9\n";
    ReadResult text = readGraphInFromText(InputFormat::Grf, bad, kDesktopLimits);
    EXPECT_EQ(text.status, ReadStatus::VertexOutOfRange);
    EXPECT_EQ(text.message, "Vertex 9 out of range");
    ReadResult stream = readThroughStream(InputFormat::Grf, bad, kDesktopLimits);
    EXPECT_EQ(stream.status, ReadStatus::VertexOutOfRange);
    // The path is relative, so the test has to run from the folder that contains examples.
    ReadResult file = readGraphIn(InputFormat::Grf, "examples/two-pentagons.grf", kDesktopLimits);
    ASSERT_TRUE(file.ok()) << file.message;
    OwnedGraph graph(file.graph);
    EXPECT_EQ(graph->edgeCount, 11u);
}

// The sample files are the grf sample in the other formats, edge for edge.
TEST(FormatsFiles, SamplesReadAsTheGrfSample) {
    ReadResult grf = readGraph("examples/two-pentagons.grf", kDesktopLimits);
    ASSERT_TRUE(grf.ok()) << grf.message;
    OwnedGraph expected(grf.graph);
    // The pairs are deduced from their arguments, which turns each path literal into a const char
    // pointer. Both pairs then have the same type although the paths differ in length, as the
    // braced list requires.
    for (const auto& [format, path] : {std::pair{InputFormat::Dimacs, "examples/two-pentagons.dimacs"},
                                       std::pair{InputFormat::Mtx, "examples/two-pentagons.mtx"}}) {
        ReadResult result = readGraphIn(format, path, kDesktopLimits);
        ASSERT_TRUE(result.ok()) << path << ": " << result.message;
        OwnedGraph graph(result.graph);
        // The Matrix Market reader merges repeated pairs, so equal counts also mean that the
        // sample loses no edge to merging.
        EXPECT_EQ(graph->edgeCount, expected->edgeCount) << path;
        EXPECT_EQ(allLists(graph.get()), allLists(expected.get())) << path;
    }
}

// The expected wording includes the system's own text for a missing file, and "/" stands for a
// folder, so the test assumes a POSIX system. On Linux fopen can open a folder for reading and
// only the read itself fails. A reader that took that failure for the end of the file would report
// empty input, which is why the folder has its own message.
TEST(FormatsFiles, MissingFileOrFolderCannotBeRead) {
    for (InputFormat format : {InputFormat::Dimacs, InputFormat::Mtx}) {
        ReadResult missing = readGraphIn(format, "/nonexistent/kelpor/graph", kDesktopLimits);
        EXPECT_EQ(missing.status, ReadStatus::CannotOpen);
        EXPECT_EQ(missing.message, "cannot open the file: No such file or directory");
        ReadResult folder = readGraphIn(format, "/", kDesktopLimits);
        EXPECT_EQ(folder.status, ReadStatus::CannotOpen);
        EXPECT_EQ(folder.message, "cannot read the file: it is a folder") << "a folder is not an empty file";
        EXPECT_EQ(folder.graph, nullptr);
    }
}

// Many random edges, with comments longer than the stream's buffer between
// them, so that lines straddle every kind of refill.
struct RandomFile {
    std::string dimacs;
    std::string mtx;
    std::string grf;     // the DIMACS graph
    std::string mtxGrf;  // the matrix's graph: each pair once, where it first appears
};

// Builds four texts from one sequence of random pairs, so the two inputs and their expected graphs
// cannot drift apart. The standard fixes the output of the generator but not that of
// uniform_int_distribution, so a seed repeats the same file only with the same standard library.
RandomFile randomFile(std::uint64_t seed) {
    std::mt19937_64 random(seed);
    constexpr std::uint32_t kVertices = 2000;
    // With 2000 vertices there are 2001000 unordered pairs, loops included, so about 5500 of the
    // 150000 entries are expected to repeat an earlier pair. That gives the merging of Matrix
    // Market entries real work.
    constexpr int kEntries = 150000;
    std::uniform_int_distribution<std::uint32_t> vertex(1, kVertices);
    // 3 << 20 is 3145728 characters, built once and appended several times.
    const std::string longComment(3 << 20, 'x');
    RandomFile file;
    file.dimacs = "p edge " + std::to_string(kVertices) + " " + std::to_string(kEntries) + "\n";
    file.mtx = kPatternBanner + std::to_string(kVertices) + " " + std::to_string(kVertices) + " " +
               std::to_string(kEntries) + "\n";
    EdgeList edges{kVertices, {}};
    EdgeList distinct{kVertices, {}};
    std::set<std::pair<std::uint32_t, std::uint32_t>> seen;
    for (int k = 0; k < kEntries; ++k) {
        const std::uint32_t u = vertex(random);
        const std::uint32_t v = vertex(random);
        const std::string pair = std::to_string(u) + " " + std::to_string(v) + "\n";
        file.dimacs += "e " + pair;
        file.mtx += pair;
        // True for k = 0, 50000 and 100000, so each input holds three long comments. They come
        // after an edge has been written, which puts ordinary lines both before and after each of
        // them.
        if (k % 50000 == 0) {
            file.dimacs += "c " + longComment + "\n";
            file.mtx += "% " + longComment + "\n";
        }
        // The files number vertices from 1 and the edge lists from 0, hence the subtraction. This
        // list takes each draw, since DIMACS keeps repeats.
        edges.edges.emplace_back(u - 1, v - 1);
        // Ordering the two ends makes "7 3" and "3 7" the same key, and emplace reports true only
        // for a key not seen before. The edge itself keeps the ends as drawn, so the later copy
        // vanishes and the earlier one stays in its place and direction.
        if (seen.emplace(std::min(u, v), std::max(u, v)).second) distinct.edges.emplace_back(u - 1, v - 1);
    }
    file.grf = edges.toFileText();
    file.mtxGrf = distinct.toFileText();
    return file;
}

TEST(FormatsStreams, RandomFilesReadAsTheirGrfGraphs) {
    constexpr std::uint64_t kSeed = 20240611;
    const RandomFile file = randomFile(kSeed);
    // The tuples hold pointers because the elements of a braced list are copied, and each input is
    // more than nine million characters long.
    for (const auto& [format, text, grf] : {std::tuple{InputFormat::Dimacs, &file.dimacs, &file.grf},
                                            std::tuple{InputFormat::Mtx, &file.mtx, &file.mtxGrf}}) {
        // The desktop limits stop at 60000 edges, so 150000 entries need the batch limits.
        ReadResult result = readThroughStream(format, *text, kBatchLimits);
        ASSERT_TRUE(result.ok()) << "seed " << kSeed << ": " << result.message;
        OwnedGraph graph(result.graph);
        // The comparison takes place inside a helper that knows nothing of the seed. The trace
        // adds it to a failure reported there, so the same input can be built again.
        SCOPED_TRACE("seed " + std::to_string(kSeed));
        expectSameGraph(graph.get(), *grf);
    }
}

// Memory running out at each allocation of a read in turn, until the read
// gets all it needs: the handler runs once per failure, nothing is left
// behind, and the read that succeeds gives the whole graph.
class FormatsMemoryTest : public ::testing::TestWithParam<GraphCase> {};

// The handler is a lambda without captures, so the count it raises has to live outside the test.
// It is shared by all rows, which is why each run sets it back to 0.
int memoryHandlerCalls = 0;

TEST_P(FormatsMemoryTest, ExhaustionAtEveryAllocationLeavesNothing) {
    const GraphCase& c = GetParam();
    const OutOfMemoryHandler previous = setOutOfMemoryHandler([] { ++memoryHandlerCalls; });
    memoryHandlerCalls = 0;
    int failures = 0;
    // The counter is both the number of allocations allowed to succeed and the number of rounds
    // that have failed. A read that needs four allocations fails with 0, 1, 2 and 3 allowed and
    // succeeds with 4, and the break skips the increment, so the final value equals the number of
    // failures.
    for (;; ++failures) {
        // Measured anew in each round, so a leak is reported for the round that caused it, and the
        // failure message names the allocation.
        const std::int64_t before = liveBlockCount();
        failAllocationAfter(failures);
        try {
            ReadResult result = readGraphInFromText(c.format, c.text, c.limits);
            // Must come before the comparison, which reads the expected graph and so allocates
            // too. In the successful round the read may have used up exactly the allowed number,
            // and the next allocation would then fail outside the code being tested.
            failAllocationAfter(-1);
            ASSERT_TRUE(result.ok()) << result.message;
            OwnedGraph graph(result.graph);
            expectSameGraph(graph.get(), c.grf);
            break;
        } catch (const OutOfMemory&) {
            // By the time the handler body runs, unwinding has destroyed the locals of the read,
            // so blocks still counted here have no owner left.
            EXPECT_EQ(liveBlockCount(), before) << "a reader out of memory leaves blocks, allocation " << failures;
        }
        // Bounds the loop, which would otherwise run forever if the read kept failing however many
        // allocations it was allowed.
        ASSERT_LT(failures, 1000) << "the read never succeeds";
    }
    failAllocationAfter(-1);
    // The handler is shared by the whole process, so the former one is put back for the tests that
    // follow.
    setOutOfMemoryHandler(previous);
    EXPECT_GT(failures, 3) << "the graph alone is three blocks";
    EXPECT_EQ(memoryHandlerCalls, failures) << "the handler runs once per exhaustion";
}

// The text serves as input and as expected graph, so these rows do not test how the format is
// parsed. They show that a read which succeeds after the failed rounds gives the same graph as an
// undisturbed one.
GraphCase grf(const char* name, std::string text) { return {name, InputFormat::Grf, text, text}; }

INSTANTIATE_TEST_SUITE_P(Grf, FormatsMemoryTest,
                         ::testing::Values(grf("path_of_four", "p 4 3\na 1 2\na 2 3\na 3 4\n"),
                                           grf("loops_and_parallel_edges", "p 2 3\na 1 1\na 1 2\na 2 1\n"),
                                           grf("comments_and_s_lines", "p 3 2\nc x\ns 9\na 1 2\nc y\na 3 2\n"),
                                           grf("two_pentagons",
                                               "p 10 11\na 1 2\na 2 3\na 3 4\na 4 5\na 5 1\na 6 7\na 7 8\n"
                                               "a 8 9\na 9 10\na 10 6\na 2 7\n")),
                         [](const auto& info) { return std::string(info.param.name); });
// The rows of the plain graph tests are reused, limits included, so a new row in either table is
// also run through memory exhaustion. Its text should stay modest in the number of allocations it
// causes, because the loop reads it once for each.
INSTANTIATE_TEST_SUITE_P(Dimacs, FormatsMemoryTest, ::testing::ValuesIn(kDimacsGraphs),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Mtx, FormatsMemoryTest, ::testing::ValuesIn(kMtxGraphs),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelpor::testing
