// The independent checker: the edge list it takes from a graph, the solution
// lines it reads, every rule it confirms, and its verdict on the engine's
// matchings with barriers found by brute force.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/checker/Checker.h"
#include "engine/Engine.h"
#include "graph/Reader.h"
#include "tests/support/TestGraphs.h"
#include "tests/support/TestEngine.h"

namespace {

// While set, a request for more bytes than this is refused.
std::atomic<std::size_t> requestCeiling{SIZE_MAX};

}  // namespace

// Replaces the allocator for the whole test binary, and the default array form forwards here, so
// vectors and strings are held to the ceiling as well. The limit applies to one request, not to a
// running total. A request for 0 bytes asks malloc for 1, because malloc(0) may return null and
// that would be reported as exhaustion.
void* operator new(std::size_t bytes) {
    if (bytes > requestCeiling.load()) throw std::bad_alloc();
    if (void* block = std::malloc(bytes != 0 ? bytes : 1)) return block;
    throw std::bad_alloc();
}
// Goes through the throwing form so that the ceiling also applies to callers that ask with
// std::nothrow; they see a refusal as null instead of an exception.
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
    try {
        return operator new(bytes);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
// Blocks handed out above come from malloc, so they must go back through free. The plain, sized
// and nothrow forms are replaced together to keep the two sides paired.
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }

namespace kelpor::testing {
namespace {

// A check must cost what the graph and the solution cost: no table of n.
class RequestCeiling {
public:
    // The ceiling is one value for the process, so it also binds other threads while this object
    // lives. The destructor puts back SIZE_MAX rather than the value found here, so two of these
    // must not overlap.
    explicit RequestCeiling(std::size_t bytes) { requestCeiling = bytes; }
    // Also runs while a bad_alloc unwinds the scope, so the handler that catches it can allocate
    // freely again.
    ~RequestCeiling() { requestCeiling = SIZE_MAX; }
    RequestCeiling(const RequestCeiling&) = delete;
    RequestCeiling& operator=(const RequestCeiling&) = delete;
};

using Pairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// Two stars whose centres 1 and 2 are joined twice (in both orientations), a
// loop at 3 and an isolated vertex 8. A maximum matching has 2 edges: 1 and
// 2 are each the only way out for their leaves. {1, 2} and {2} are barriers.
constexpr const char* kTwoStars =
    "p 8 8\n"
    "a 1 3\na 1 4\na 2 5\na 2 6\na 2 7\na 1 2\na 2 1\na 3 3\n";

// Each pair with its smaller end first, the list sorted: an edge multiset.
Pairs normalized(Pairs pairs) {
    // Works on its own copy, so the caller's list keeps its order. Duplicates stay: {1, 0}, {0, 1}
    // becomes {0, 1}, {0, 1}, which is what lets two lists be compared as multisets. A loop is
    // unchanged by the swap.
    for (auto& [u, v] : pairs) {
        if (u > v) std::swap(u, v);
    }
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

// The file counts vertices from 1 and the edge list from 0, so "a 1 2" and "a 2 1" both become {0,
// 1} and the loop at 3 becomes {2, 2}. The isolated vertex 8 leaves no pair and shows only in
// vertexCount.
TEST(EdgeListOf, GivesEveryEdgeOnceWithLoopsAndParallelsKept) {
    OwnedGraph graph = graphFromText(kTwoStars);
    const kelpor::EdgeList list = edgeListOf(graph.get());
    EXPECT_EQ(list.vertexCount, 8u);
    EXPECT_EQ(normalized(list.edges), (Pairs{{0, 1}, {0, 1}, {0, 2}, {0, 3}, {1, 4}, {1, 5}, {1, 6}, {2, 2}}));
}

// A loop has both its ends at one vertex, so a walk over edge ends can meet it twice. Two loops at
// vertex 2 must give {1, 1} exactly twice: neither merged into one nor counted as four.
TEST(EdgeListOf, KeepsTwoLoopsAtOneVertexApart) {
    OwnedGraph graph = graphFromText("p 2 3\na 2 2\na 1 2\na 2 2\n");
    EXPECT_EQ(normalized(edgeListOf(graph.get()).edges), (Pairs{{0, 1}, {1, 1}, {1, 1}}));
}

// The tail shared by the refusals of a malformed class line; the cases put their own "line <k>: "
// before it.
constexpr const char* kClassForm = "expected \"v <v> D\", \"v <v> A\" or \"v <v> C\"";

// The message is compared whole, including its "line <k>: " prefix, so a case pins the line number
// as well as the wording.
struct ParseCase {
    const char* name;
    std::string text;
    std::string message;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of a dump
// of the struct's bytes.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class ParseFailureTest : public ::testing::TestWithParam<ParseCase> {};

// Only the refusal and its text are checked; what a failed parse leaves in the solution is not
// specified here.
TEST_P(ParseFailureTest, NamesTheLineAndWhatIsWrong) {
    const ParseCase& c = GetParam();
    Solution solution;
    const SolutionParse parse = parseSolution(c.text, solution);
    EXPECT_FALSE(parse.ok);
    EXPECT_EQ(parse.message, c.message);
}

// The two overflow cases sit just past the limits: 4294967296 is 2^32 for a vertex and
// 18446744073709551616 is 2^64 for the size. Blank lines count towards line numbers, so in "s
// 0\n\nb\n" the bad line is 3. A size line may be absent here, as in "m 1 2 3\n", since asking for
// one is left to checkSolution. The case names become test names and so must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Lines, ParseFailureTest,
    ::testing::Values(
        ParseCase{"unknown_kind", "s 1\nc fine\nx 1 2\n",
                  "line 3: expected \"s <k>\", \"m <u> <v>\", \"b <v>\", \"v <v> <class>\" or a comment \"c ...\""},
        ParseCase{"kind_letter_run_into_a_word", "s 0\ncomment\n",
                  "line 2: expected \"s <k>\", \"m <u> <v>\", \"b <v>\", \"v <v> <class>\" or a comment \"c ...\""},
        ParseCase{"matched_with_one_end", "s 1\nm 1\n", "line 2: expected \"m <u> <v>\""},
        ParseCase{"matched_with_three_ends", "m 1 2 3\n", "line 1: expected \"m <u> <v>\""},
        ParseCase{"matched_end_not_a_number", "m 1 two\n", "line 1: expected \"m <u> <v>\""},
        ParseCase{"matched_end_negative", "m -1 2\n", "line 1: expected \"m <u> <v>\""},
        ParseCase{"matched_end_beyond_32_bits", "m 4294967296 1\n", "line 1: vertex 4294967296 is too large"},
        ParseCase{"size_missing_its_number", "s\n", "line 1: expected \"s <k>\""},
        ParseCase{"size_not_a_number", "s 2x\n", "line 1: expected \"s <k>\""},
        ParseCase{"size_beyond_64_bits", "s 18446744073709551616\n",
                  "line 1: size 18446744073709551616 is too large"},
        ParseCase{"second_size_line", "s 1\nm 1 2\ns 1\n", "line 3: a second size line"},
        ParseCase{"barrier_without_vertex", "s 0\n\nb\n", "line 3: expected \"b <v>\""},
        ParseCase{"barrier_with_two_vertices", "b 1 2\n", "line 1: expected \"b <v>\""},
        ParseCase{"class_without_its_class", "s 0\nv 1\n", std::string("line 2: ") + kClassForm},
        ParseCase{"class_with_a_word_more", "v 1 D D\n", std::string("line 1: ") + kClassForm},
        ParseCase{"class_unknown", "v 1 B\n", std::string("line 1: ") + kClassForm},
        ParseCase{"class_in_lower_case", "v 1 d\n", std::string("line 1: ") + kClassForm},
        ParseCase{"class_spelt_out", "v 1 Even\n", std::string("line 1: ") + kClassForm},
        ParseCase{"class_before_its_vertex", "v D 1\n", std::string("line 1: ") + kClassForm},
        ParseCase{"class_vertex_beyond_32_bits", "v 4294967296 D\n", "line 1: vertex 4294967296 is too large"}),
    [](const auto& info) { return std::string(info.param.name); });

// One text mixes the layouts to be tolerated: CR LF ends, an empty line, leading and trailing
// blanks, a tab between fields, a bare "c" and a last line without a newline. The size line may
// come after the lines it counts.
TEST(ParseSolution, ReadsEveryKindAndSkipsCommentsAndBlankLines) {
    Solution solution;
    solution.barrier = {99};  // a reused solution starts afresh
    const SolutionParse parse =
        parseSolution("c from kelpor-match\r\nm 2 1\r\n\n  m\t3 4  \nb 5\ns 2\nc\nb 0", solution);
    ASSERT_TRUE(parse.ok) << parse.message;
    EXPECT_EQ(solution.size, 2u);
    EXPECT_EQ(solution.matched, (Pairs{{2, 1}, {3, 4}}));
    // File order is kept, and vertex 0 gets through: the parser knows no graph, so the range 1..n
    // is checkSolution's to enforce, as the case barrier_vertex_zero shows.
    EXPECT_EQ(solution.barrier, (std::vector<std::uint32_t>{5, 0}));
    EXPECT_TRUE(solution.hasBarrier);
}

TEST(ParseSolution, ReadsClassLinesWithTheirLineNumbers) {
    Solution solution;
    ASSERT_TRUE(parseSolution("s 0\nv 2 A\n\nc a comment\n v\t1 C \nv 3 D\n", solution).ok);
    // Must stop the test on a mismatch, since the loop below indexes three entries.
    ASSERT_EQ(solution.classes.size(), 3u);
    const ClassLine expected[] = {{2, 'A', 2}, {1, 'C', 5}, {3, 'D', 6}};
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(solution.classes[k].vertex, expected[k].vertex) << k;
        EXPECT_EQ(solution.classes[k].name, expected[k].name) << k;
        EXPECT_EQ(solution.classes[k].line, expected[k].line) << k;
    }
}

// The flag separates "no barrier given" from a barrier that fails. Without one, checkSolution
// still tries the empty barrier, but a bound that differs then only leaves the matching unproved;
// with "b" lines present it refuses the solution.
TEST(ParseSolution, NoBarrierLineMeansNoBarrier) {
    Solution solution;
    ASSERT_TRUE(parseSolution("s 0\n", solution).ok);
    EXPECT_EQ(solution.size, 0u);
    EXPECT_FALSE(solution.hasBarrier);
}

// Vertices 1, 2, 3 on a path and 5 joined to the last of 2^31 - 1
// vertices; every other vertex is isolated. A maximum matching has 2 edges;
// the empty barrier and {2} prove it.
constexpr const char* kFewEdgesAmongMany = "p 2147483647 3\na 1 2\na 2 3\na 2147483647 5\n";

// A case with ok set can expect either a proof or merely a valid matching; only the message tells
// the two apart. The graph comes last so that cases on kTwoStars can leave it out.
struct CheckCase {
    const char* name;
    std::string solution;  // lines against `graph`
    bool ok;
    std::string message;  // after "<line>: " where a line of the solution is to blame
    const char* graph = kTwoStars;
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class CheckTest : public ::testing::TestWithParam<CheckCase> {};

// The graph as the commands read it, checked with no request above 1 MiB.
TEST_P(CheckTest, GivesTheVerdictAndItsReason) {
    const CheckCase& c = GetParam();
    // Reads straight into an edge list with the batch limits. A failed read must stop the test
    // here, before its edges are used.
    const ReadResult read = readGraphFromText(c.graph, kBatchLimits, ReadInto::EdgeList);
    ASSERT_TRUE(read.ok()) << read.message;
    const kelpor::EdgeList graph = edgeListOf(read.edges);
    Solution solution;
    const SolutionParse parse = parseSolution(c.solution, solution);
    ASSERT_TRUE(parse.ok) << parse.message;
    CheckResult result;
    try {
        // Set only now, so reading the graph and parsing the solution may allocate as they like
        // and only checkSolution is held to 1 MiB. With 2147483647 vertices even one bit for each
        // would take 256 MiB, so a table indexed by vertex is refused at once.
        const RequestCeiling ceiling(1 << 20);
        result = checkSolution(graph, solution);
    } catch (const std::bad_alloc&) {
        // The ceiling has been lifted by the unwinding, so building this message cannot run into
        // it.
        FAIL() << "the check asked for more than 1 MiB at once on a graph of " << graph.edges.size() << " edges";
    }
    EXPECT_EQ(result.ok, c.ok);
    EXPECT_EQ((result.line != 0 ? std::to_string(result.line) + ": " : "") + result.message, c.message);
}

constexpr const char* kNoCertificate = " (no barrier given to prove it maximum)";

INSTANTIATE_TEST_SUITE_P(
    Solutions, CheckTest,
    ::testing::Values(
        CheckCase{"proved", "s 2\nm 1 3\nm 2 5\nb 1\nb 2\n", true,
                  "maximum matching of 2 edges, proved by a barrier of 2 vertices leaving 6 odd components"},
        CheckCase{"proved_by_a_smaller_barrier", "s 2\nm 1 4\nm 2 7\nb 2\n", true,
                  "maximum matching of 2 edges, proved by a barrier of 1 vertex leaving 5 odd components"},
        CheckCase{"valid_without_barrier_either_orientation", "s 2\nm 4 1\nm 2 6\n", true,
                  std::string("valid matching of 2 edges") + kNoCertificate},
        CheckCase{"matched_edge_of_a_parallel_pair", "s 1\nm 2 1\n", true,
                  std::string("valid matching of 1 edge") + kNoCertificate},
        CheckCase{"empty_matching", "s 0\n", true, std::string("valid matching of 0 edges") + kNoCertificate},
        CheckCase{"no_size_line", "m 1 3\n", false, "no size line \"s <k>\""},
        CheckCase{"matched_edge_removed", "s 2\nm 1 3\nb 1\nb 2\n", false,
                  "1: size 2 differs from the 1 matched edge listed"},
        CheckCase{"size_above_the_edges_listed", "s 3\nm 1 3\nm 2 5\n", false,
                  "1: size 3 differs from the 2 matched edges listed"},
        CheckCase{"matched_edge_removed_and_size_lowered", "s 1\nm 1 3\nb 1\nb 2\n", false,
                  "barrier bound 2 differs from matching size 1"},
        CheckCase{"vertex_above_n", "s 1\nm 1 9\n", false, "2: vertex 9 out of range 1..8"},
        CheckCase{"vertex_zero", "s 1\nm 0 3\n", false, "2: vertex 0 out of range 1..8"},
        CheckCase{"range_before_edges_on_any_line", "s 2\nm 4 5\nm 1 9\n", false, "3: vertex 9 out of range 1..8"},
        CheckCase{"non_edge_added", "s 3\nm 1 3\nm 2 5\nm 4 8\n", false, "4: edge 4 8 not in the graph"},
        CheckCase{"non_edge_between_matched_vertices", "s 2\nm 3 6\nm 1 3\n", false, "2: edge 3 6 not in the graph"},
        CheckCase{"loop_where_the_graph_has_none", "s 1\nm 4 4\n", false, "2: edge 4 4 not in the graph"},
        CheckCase{"vertex_matched_twice", "s 2\nm 1 3\nm 4 1\n", false, "3: vertex 1 matched twice"},
        CheckCase{"both_parallel_edges_matched", "s 2\nm 1 2\nm 2 1\n", false, "3: vertex 2 matched twice"},
        CheckCase{"matched_loop", "s 1\nm 3 3\n", false, "2: vertex 3 matched twice"},
        CheckCase{"barrier_one_vertex_too_many", "s 2\nm 1 3\nm 2 5\nb 1\nb 2\nb 3\n", false,
                  "barrier bound 3 differs from matching size 2"},
        CheckCase{"barrier_one_vertex_missing", "s 2\nm 1 3\nm 2 5\nb 1\n", false,
                  "barrier bound 3 differs from matching size 2"},
        CheckCase{"barrier_vertex_twice", "s 2\nm 1 3\nm 2 5\nb 1\nb 2\nb 1\n", false,
                  "6: barrier vertex 1 listed twice"},
        CheckCase{"barrier_vertex_above_n", "s 2\nm 1 3\nm 2 5\nb 9\n", false,
                  "4: barrier vertex 9 out of range 1..8"},
        CheckCase{"barrier_vertex_zero", "s 2\nm 1 3\nm 2 5\nb 0\n", false,
                  "4: barrier vertex 0 out of range 1..8"},
        CheckCase{"barrier_of_the_isolated_vertex", "s 2\nm 1 3\nm 2 5\nb 1\nb 2\nb 8\n", false,
                  "barrier bound 3 differs from matching size 2"},
        CheckCase{"among_many_proved", "s 2\nm 2 1\nm 5 2147483647\nb 2\n", true,
                  "maximum matching of 2 edges, proved by a barrier of 1 vertex leaving 2147483644 odd components",
                  kFewEdgesAmongMany},
        CheckCase{"among_many_proved_by_the_empty_barrier", "s 2\nm 1 2\nm 2147483647 5\n", true,
                  "maximum matching of 2 edges, proved by the empty barrier leaving 2147483643 odd components",
                  kFewEdgesAmongMany},
        CheckCase{"among_many_smaller_matching", "s 1\nm 3 2\n", true,
                  std::string("valid matching of 1 edge") + kNoCertificate, kFewEdgesAmongMany},
        CheckCase{"among_many_vertex_matched_twice", "s 2\nm 1 2\nm 2 3\n", false, "3: vertex 2 matched twice",
                  kFewEdgesAmongMany},
        CheckCase{"among_many_non_edge", "s 1\nm 1 1000\n", false, "2: edge 1 1000 not in the graph",
                  kFewEdgesAmongMany},
        CheckCase{"among_many_barrier_of_an_isolated_vertex", "s 2\nm 1 2\nm 5 2147483647\nb 2\nb 1000\n", false,
                  "barrier bound 3 differs from matching size 2", kFewEdgesAmongMany},
        CheckCase{"among_many_isolated_barrier_vertex_twice",
                  "s 2\nm 1 2\nm 5 2147483647\nb 1000\nb 2\nb 1000\n", false, "6: barrier vertex 1000 listed twice",
                  kFewEdgesAmongMany},
        CheckCase{"among_many_barrier_vertex_twice", "s 2\nm 1 2\nm 5 2147483647\nb 2\nb 2\n", false,
                  "5: barrier vertex 2 listed twice", kFewEdgesAmongMany},
        CheckCase{"among_many_barrier_vertex_above_n", "s 2\nm 1 2\nm 5 2147483647\nb 2147483648\n", false,
                  "4: barrier vertex 2147483648 out of range 1..2147483647", kFewEdgesAmongMany}),
    [](const auto& info) { return std::string(info.param.name); });

// A star with centre 1, a loop at its leaf 2 and the matched pair 9-10
// hung from it; the triangle 5-6-7; the isolated vertex 8. D is the
// leaves, the triangle and 8; A the centre; C the pair.
constexpr const char* kAllThreeClasses = "p 10 9\na 1 2\na 1 3\na 1 4\na 2 2\na 5 6\na 6 7\na 7 5\na 1 9\na 9 10\n";
// Five lines, which is why the class lines begin at 6. The barrier {1} leaves 2, 3, 4, 8 and the
// triangle as odd components and the pair 9-10 as an even one: (10 + 1 - 5) / 2 = 3, the size
// claimed.
const std::string kMatchedWithBarrier = "s 3\nm 1 2\nm 5 6\nm 9 10\nb 1\n";
// Lines 6 to 15 after kMatchedWithBarrier.
const std::string kClassLines = "v 1 A\nv 2 D\nv 3 D\nv 4 D\nv 5 D\nv 6 D\nv 7 D\nv 8 D\nv 9 C\nv 10 C\n";

// kClassLines with vertex v's line given `name`, or left out for 0.
std::string classLinesWith(std::uint32_t v, const char* name) {
    std::string lines;
    for (std::uint32_t u = 1; u <= 10; ++u) {
        // The blank after the number matters: "v 1" alone would also match inside "v 10 C". The
        // substring below includes its newline, so kept lines can be joined as they are.
        const std::size_t at = kClassLines.find("v " + std::to_string(u) + " ");
        const std::string line = kClassLines.substr(at, kClassLines.find('\n', at) + 1 - at);
        if (u != v) {
            lines += line;
        } else if (name[0] != '\0') {
            lines += "v " + std::to_string(u) + " " + name + "\n";
        }
    }
    return lines;
}

// The path 1-2-3 and the edge 5-100 among 100 vertices: few enough edges
// that the checker numbers only the five it meets.
constexpr const char* kFewEdgesAmongHundred = "p 100 3\na 1 2\na 2 3\na 100 5\n";

std::string classLinesAmongHundred(std::uint32_t wrong, char name) {
    std::string lines;
    for (std::uint32_t v = 1; v <= 100; ++v) {
        // On the path, 2 is the only neighbour of both 1 and 3, so either end can be the one left
        // free: both are in D and 2 is in A. The pair 5-100 is matched in each maximum matching
        // and touches no D vertex, hence C. The others are isolated and in D, which makes 97, 1
        // and 2.
        const char right = v == 2 ? 'A' : v == 5 || v == 100 ? 'C' : 'D';
        lines += "v " + std::to_string(v) + " " + (v == wrong ? name : right) + "\n";
    }
    return lines;
}

// A blossom on a stem, 1-2 then the triangle 3-4-5: an even alternating
// walk from 1 reaches 2 round the triangle, but no path does, so 2 is in A.
constexpr const char* kBlossomOnAStem = "p 5 5\na 1 2\na 2 3\na 3 4\na 4 5\na 5 3\n";

// Classes are judged only once the matching is proved maximum. classes_without_a_proof has right
// classes and a right matching, but without "b 1" the empty barrier gives (10 - 2) / 2 = 4, not 3,
// so it is refused. A missing vertex has no line to blame; a repeated one is blamed on its second
// line and names the first. In the blossom case the walk 1-2-3-4-5-3-2 alternates and has six
// edges, but it passes 2 and 3 twice, so it must not put 2 in D.
INSTANTIATE_TEST_SUITE_P(
    Classes, CheckTest,
    ::testing::Values(
        CheckCase{"classes_hold", kMatchedWithBarrier + kClassLines, true,
                  "maximum matching of 3 edges, proved by a barrier of 1 vertex leaving 5 odd components; the "
                  "classes hold: 7 in D, 1 in A, 2 in C",
                  kAllThreeClasses},
        CheckCase{"classes_hold_in_any_order_for_any_maximum_matching",
                  "v 10 C\nv 9 C\ns 3\nm 1 3\nm 7 6\nv 1 A\nm 9 10\nb 1\nv 8 D\nv 2 D\nv 3 D\nv 4 D\nv 5 D\nv 6 D\n"
                  "v 7 D\n",
                  true,
                  "maximum matching of 3 edges, proved by a barrier of 1 vertex leaving 5 odd components; the "
                  "classes hold: 7 in D, 1 in A, 2 in C",
                  kAllThreeClasses},
        CheckCase{"classes_without_a_proof", "s 3\nm 1 2\nm 5 6\nm 9 10\n" + kClassLines, false,
                  "class lines need a maximum matching, and no barrier proves this one maximum", kAllThreeClasses},
        CheckCase{"even_vertex_called_odd", kMatchedWithBarrier + classLinesWith(3, "A"), false,
                  "8: vertex 3 is in D (an even alternating path from a free vertex reaches it), not A",
                  kAllThreeClasses},
        CheckCase{"odd_vertex_called_unreached", kMatchedWithBarrier + classLinesWith(1, "C"), false,
                  "6: vertex 1 is in A (outside D, with a neighbour in D), not C", kAllThreeClasses},
        CheckCase{"unreached_vertex_called_even", kMatchedWithBarrier + classLinesWith(9, "D"), false,
                  "14: vertex 9 is in C (outside D, with no neighbour in D), not D", kAllThreeClasses},
        CheckCase{"unreached_vertex_called_odd", kMatchedWithBarrier + classLinesWith(10, "A"), false,
                  "15: vertex 10 is in C (outside D, with no neighbour in D), not A", kAllThreeClasses},
        CheckCase{"isolated_vertex_called_unreached", kMatchedWithBarrier + classLinesWith(8, "C"), false,
                  "13: vertex 8 is in D (an even alternating path from a free vertex reaches it), not C",
                  kAllThreeClasses},
        CheckCase{"vertex_missing", kMatchedWithBarrier + classLinesWith(4, ""), false,
                  "vertex 4 has no class line \"v <v> <class>\"", kAllThreeClasses},
        CheckCase{"last_vertex_missing", kMatchedWithBarrier + classLinesWith(10, ""), false,
                  "vertex 10 has no class line \"v <v> <class>\"", kAllThreeClasses},
        CheckCase{"vertex_repeated", kMatchedWithBarrier + kClassLines + "v 3 D\n", false,
                  "16: vertex 3 has a second class line (the first is line 8)", kAllThreeClasses},
        CheckCase{"vertex_repeated_with_another_class", kMatchedWithBarrier + "v 7 A\n" + kClassLines, false,
                  "13: vertex 7 has a second class line (the first is line 6)", kAllThreeClasses},
        CheckCase{"vertex_above_n", kMatchedWithBarrier + kClassLines + "v 11 D\n", false,
                  "16: vertex 11 out of range 1..10", kAllThreeClasses},
        CheckCase{"vertex_zero", kMatchedWithBarrier + "v 0 D\n" + kClassLines, false,
                  "6: vertex 0 out of range 1..10", kAllThreeClasses},
        CheckCase{"a_walk_round_a_blossom_is_no_path", "s 2\nm 2 3\nm 4 5\nb 2\nv 1 D\nv 2 D\nv 3 D\nv 4 D\nv 5 D\n",
                  false, "6: vertex 2 is in A (outside D, with a neighbour in D), not D", kBlossomOnAStem},
        CheckCase{"among_hundred_hold", "s 2\nm 1 2\nm 5 100\n" + classLinesAmongHundred(0, ' '), true,
                  "maximum matching of 2 edges, proved by the empty barrier leaving 96 odd components; the classes "
                  "hold: 97 in D, 1 in A, 2 in C",
                  kFewEdgesAmongHundred},
        CheckCase{"among_hundred_isolated_vertex_called_unreached",
                  "s 2\nm 1 2\nm 5 100\n" + classLinesAmongHundred(50, 'C'), false,
                  "53: vertex 50 is in D (an even alternating path from a free vertex reaches it), not C",
                  kFewEdgesAmongHundred},
        CheckCase{"among_hundred_unreached_vertex_called_even",
                  "s 2\nm 1 2\nm 5 100\n" + classLinesAmongHundred(100, 'D'), false,
                  "103: vertex 100 is in C (outside D, with no neighbour in D), not D", kFewEdgesAmongHundred}),
    [](const auto& info) { return std::string(info.param.name); });

// Tutte-Berge by brute force on graphs of at most 16 vertices, each vertex
// set a bit mask: nothing here shares a line with the checker.
class TinyGraph {
public:
    // Bit v stands for the vertex numbered v from 0. Parallel edges set the same bits again, and a
    // loop sets a vertex's own bit; neither changes which vertices are connected, so both are
    // harmless here.
    explicit TinyGraph(const EdgeList& list) : n_(list.vertexCount), neighbours_(list.vertexCount) {
        for (auto [u, v] : list.edges) {
            neighbours_[u] |= 1u << v;
            neighbours_[v] |= 1u << u;
        }
    }

    std::uint32_t vertexCount() const { return n_; }

    // The Tutte-Berge bound. The division is exact: the number of odd components has the parity of
    // the vertices left, n minus the barrier size, so the sum above is even. It is not negative
    // either, as there are at most that many components.
    std::uint64_t bound(std::uint32_t barrier) const {
        return (n_ + std::popcount(barrier) - oddComponentsWithout(barrier)) / 2;
    }

    // Every barrier whose bound is `size`.
    std::vector<std::uint32_t> barriersOfBound(std::uint64_t size) const {
        std::vector<std::uint32_t> barriers;
        // Tries each of the 2^n subsets, the empty one included, and works out its components
        // anew. That is 1024 sets for 10 vertices, and the reason the graphs must stay small.
        for (std::uint32_t set = 0; set < (1u << n_); ++set) {
            if (bound(set) == size) barriers.push_back(set);
        }
        return barriers;
    }

private:
    std::uint32_t oddComponentsWithout(std::uint32_t barrier) const {
        // The vertices outside the barrier that belong to no counted component yet. Masking with
        // (1 << n) - 1 keeps the complement from setting bits beyond the last vertex.
        std::uint32_t left = ((1u << n_) - 1) & ~barrier;
        std::uint32_t odd = 0;
        while (left != 0) {
            // Takes the lowest remaining vertex as the seed: 0b0110 & -0b0110 is 0b0010.
            std::uint32_t component = left & -left;
            // Grows the component until a round adds nothing. Starting from 0 guarantees a first
            // round, since the seed is never 0. Vertices found in this round are expanded in the
            // next one, because the test below looks at the old set.
            for (std::uint32_t grown = 0; grown != component;) {
                grown = component;
                for (std::uint32_t v = 0; v < n_; ++v) {
                    // Masking with the remaining vertices stops the growth at the barrier, which
                    // is what cuts the graph into components.
                    if (grown & (1u << v)) component |= neighbours_[v] & left;
                }
            }
            odd += std::popcount(component) % 2;
            // Removes at least the seed, so the outer loop ends after at most n turns.
            left &= ~component;
        }
        return odd;
    }

    std::uint32_t n_;
    std::vector<std::uint32_t> neighbours_;
};

// Turns a mask into the numbering of solution lines, which starts at 1: 0b101 gives 1 and 3. The
// loop ends once no bits are left, so the empty set gives an empty list.
std::vector<std::uint32_t> verticesOf(std::uint32_t set) {
    std::vector<std::uint32_t> vertices;
    for (std::uint32_t v = 0; set != 0; ++v, set >>= 1) {
        if (set & 1) vertices.push_back(v + 1);
    }
    return vertices;
}

Solution withBarrier(Solution solution, std::uint32_t set) {
    solution.barrier = verticesOf(set);
    // Set even for the empty set, so that an empty barrier is judged as one that was given: a
    // wrong bound is then an error and not just a missing proof.
    solution.hasBarrier = true;
    return solution;
}

std::string barrierText(std::uint32_t set) {
    std::string text = "{";
    for (std::uint32_t v : verticesOf(set)) {
        text += ' ';
        text += std::to_string(v);
    }
    return text + " }";
}

// The classes by their definition must hold, vertex v's on line 100 + v,
// also with 1000 isolated vertices more (all in D); each one changed to
// another class must be refused on its line, by its right class.
std::string classesViolation(const EdgeList& list, const kelpor::EdgeList& edges, Solution solution) {
    const std::string classes = classesByDefinition(list);
    // An isolated vertex adds one to n and one to the odd components, so the bound stays put, and
    // being free in a maximum matching it belongs to D.
    kelpor::EdgeList widened = edges;
    widened.vertexCount += 1000;
    Solution wide = solution;
    for (std::uint32_t v = 0; v < widened.vertexCount; ++v) {
        const char name = v < classes.size() ? classes[v] : 'D';
        if (v < classes.size()) solution.classes.push_back({v + 1, name, 100 + v});
        wide.classes.push_back({v + 1, name, 100 + v});
    }
    using Claim = std::pair<const kelpor::EdgeList*, Solution*>;
    // Pointers let the loop change each solution in place, next to the graph it belongs to.
    for (const auto& [graph, claimed] : {Claim{&edges, &solution}, Claim{&widened, &wide}}) {
        const CheckResult result = checkSolution(*graph, *claimed);
        if (!result.ok) return "the classes " + classes + " on " + std::to_string(graph->vertexCount) +
                               " vertices got \"" + result.message + "\"";
        // Only the original vertices are given wrong classes; the added ones are alike, and 1000
        // more of them would multiply the checks.
        for (std::uint32_t v = 0; v < classes.size(); ++v) {
            for (char name : {'D', 'A', 'C'}) {
                if (name == classes[v]) continue;
                claimed->classes[v].name = name;
                const CheckResult wrong = checkSolution(*graph, *claimed);
                const std::string expected = "vertex " + std::to_string(v + 1) + " is in " + classes[v];
                // rfind from position 0 tests for a prefix. The vertex and its right class are
                // compared, while the explanation in brackets and the wrong class after it are
                // left open.
                if (wrong.ok || wrong.line != 100 + v || wrong.message.rfind(expected, 0) != 0) {
                    return "vertex " + std::to_string(v + 1) + " called " + name + " among " + classes + " on " +
                           std::to_string(graph->vertexCount) + " vertices got \"" + wrong.message + "\"";
                }
            }
            // Restored before the next vertex, so that just one class is wrong at a time and the
            // line blamed can only be that one.
            claimed->classes[v].name = classes[v];
        }
    }
    return {};
}

// The engine's matching on one tiny graph, with a barrier found by brute
// force, then that barrier with each vertex added or taken away. Each check
// runs again with 1000 isolated vertices more, where the checker numbers
// only the vertices it meets: the bound, and so every verdict, stays.
::testing::AssertionResult checkerAgreesOn(const EdgeList& list, std::uint64_t seed, std::mt19937_64& random) {
    // The seed and the graph in file form go into each failure, so a case can be replayed or fed
    // to the commands by hand.
    auto failure = [&](const std::string& what) {
        return ::testing::AssertionFailure() << what << " (seed " << seed << ", " << list.vertexCount
                                             << " vertices)\n" << list.toFileText();
    };
    OwnedGraph graph = graphFromEdges(list);
    // The matching is left in the graph, from where matchingSolution reads it further down.
    engine().computeMaximumMatching(graph.get());
    const kelpor::EdgeList edges = edgeListOf(graph.get());
    // Compared as multisets because neither the order of the edges nor that of their ends is
    // promised.
    if (normalized(edges.edges) != normalized(list.edges)) return failure("the edge list differs from the file's");
    kelpor::EdgeList widened = edges;
    widened.vertexCount += 1000;
    auto check = [&](const Solution& solution) {
        const CheckResult result = checkSolution(edges, solution);
        const CheckResult wide = checkSolution(widened, solution);
        // Messages are compared only for refusals. An accepted barrier's message counts its odd
        // components, and that count is 1000 higher on the widened graph.
        if (wide.ok == result.ok && wide.proved == result.proved && (result.ok || wide.message == result.message)) {
            return result;
        }
        // A disagreement is passed on as a refusal with its own text. Callers that expect success
        // fail on it, and the loop below that expects a refusal fails on the text.
        return CheckResult{false, false,
                           "with isolated vertices added \"" + wide.message + "\", not \"" + result.message + "\""};
    };
    const Solution matching = matchingSolution(graph.get());
    // No barrier yet: the matching has to be accepted as valid whether or not the empty barrier
    // happens to prove it.
    if (CheckResult result = check(matching); !result.ok) return failure(result.message);

    const TinyGraph tiny(list);
    const std::uint64_t size = oracleMatchingSize(list);
    const std::vector<std::uint32_t> barriers = tiny.barriersOfBound(size);
    // By the Tutte-Berge theorem some barrier reaches the maximum size, so an empty list means
    // that the oracle and the brute force disagree. Stopping here also keeps the modulo below from
    // dividing by zero.
    if (barriers.empty()) return failure("no barrier reaches the oracle's size " + std::to_string(size));
    const std::uint32_t barrier = barriers[random() % barriers.size()];
    if (CheckResult result = check(withBarrier(matching, barrier)); !result.ok) {
        return failure(result.message + " for the barrier " + barrierText(barrier));
    }
    if (std::string wrong = classesViolation(list, edges, withBarrier(matching, barrier)); !wrong.empty()) {
        return failure(wrong + " with the barrier " + barrierText(barrier));
    }
    for (std::uint32_t v = 0; v < tiny.vertexCount(); ++v) {
        // The exclusive or takes v out of the barrier if it is there and puts it in otherwise: {1,
        // 2} gives {2} for vertex 1 and {1, 2, 3} for vertex 3.
        const std::uint32_t changed = barrier ^ (1u << v);
        const std::uint64_t bound = tiny.bound(changed);
        const CheckResult result = check(withBarrier(matching, changed));
        const std::string expected =
            "barrier bound " + std::to_string(bound) + " differs from matching size " + std::to_string(size);
        // The changed set may itself be a barrier of the right size and must then be accepted,
        // like {2} and {1, 2} in kTwoStars. Otherwise it has to be refused, and with the bound
        // computed here, so a refusal for some other reason also fails.
        if (bound == size ? !result.ok : result.ok || result.message != expected) {
            return failure("the barrier " + barrierText(changed) + " of bound " + std::to_string(bound) +
                           " got \"" + result.message + "\"");
        }
    }
    return ::testing::AssertionSuccess();
}

class CheckerOnEngineTest : public ::testing::TestWithParam<Shape> {};

TEST_P(CheckerOnEngineTest, AcceptsTheMatchingAndExactlyTheBarriersOfItsSize) {
    const Shape shape = GetParam();
    for (std::uint64_t k = 0; k < 200; ++k) {
        // The shape sits above bit 40, so 200 values of k never run into the next shape's seeds.
        const std::uint64_t seed = (static_cast<std::uint64_t>(shape) << 40) + k;
        std::mt19937_64 random(seed);
        const EdgeList list = randomGraph(shape, 10, random);
        // The same generator goes on to pick the barrier, so one seed fixes the whole case. The
        // first failing graph ends the test for its shape.
        ASSERT_TRUE(checkerAgreesOn(list, seed, random));
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, CheckerOnEngineTest, ::testing::ValuesIn(kAllShapes),
                         [](const auto& info) { return std::string(shapeTestName(info.param)); });

}  // namespace
}  // namespace kelpor::testing
