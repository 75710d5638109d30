// The fast method on small fixtures whose maximum is known by hand: every
// result must agree with itself across the queries, prove itself to the
// independent checker with its barrier, and come out the same from a second
// object, whichever options it runs with.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/checker/Checker.h"
#include "engine/FastMatching.h"
#include "graph/Reader.h"
#include "tests/support/TestGraphs.h"

namespace kelpor::testing {
namespace {

// A graph the fast method takes: its ends 1-based in file order.
struct Ends {
    std::uint32_t vertexCount = 0;
    std::vector<std::uint32_t> ends;

    std::uint64_t edgeCount() const { return ends.size() / 2; }
    kelpor::EdgeList edgeList() const {
        kelpor::EdgeList list;
        list.vertexCount = vertexCount;
        for (std::size_t k = 0; k < ends.size(); k += 2) list.edges.emplace_back(ends[k] - 1, ends[k + 1] - 1);
        return list;
    }
};

Ends endsFromText(const std::string& text) {
    ReadResult result = readGraphFromText(text, kBatchLimits, ReadInto::EdgeList);
    if (!result.ok()) throw std::runtime_error("fixture does not read: " + result.message);
    return {result.edges.vertexCount, std::vector<std::uint32_t>(result.edges.ends.begin(), result.edges.ends.end())};
}

FastMatching runOn(const Ends& graph, const FastOptions& options) {
    FastMatching fast(graph.vertexCount, graph.ends.data(), graph.edgeCount());
    fast.run(options);
    return fast;
}

// Searches only: a budget no fixture here can spend, and no passes to hand over to.
constexpr FastOptions kSearchesOnly{.budgetFactor = 1e9, .passBudgetFactor = 0};
// Passes only, straight after the start; the phases after the first pass.
constexpr FastOptions kPassesOnly{.budgetFactor = 0};
constexpr FastOptions kOnePass{.budgetFactor = 0, .passBudgetFactor = 1e-9};

struct OptionCase {
    const char* name;
    FastOptions options;
};

const OptionCase kOptionCases[] = {
    {"defaults", {}},
    {"searches only", kSearchesOnly},
    {"phases right after the start", {.budgetFactor = 0, .passBudgetFactor = 0}},
    {"phases part-way", {.budgetFactor = 0.1, .passBudgetFactor = 0}},
    {"passes right after the start", kPassesOnly},
    {"passes part-way", {.budgetFactor = 0.1}},
    {"phases after one pass", kOnePass},
    {"no greedy start", {.karpSipserStart = false}},
    {"phases from the empty matching", {.budgetFactor = 0, .passBudgetFactor = 0, .karpSipserStart = false}},
    {"passes from the empty matching", {.budgetFactor = 0, .karpSipserStart = false}},
    {"numbered visits", {.visitOrder = VisitOrder::Numbered}},
    {"greedy start first", {.greedyDegree = 1e-9}},
    {"passes tried at once", {.passSwitchFactor = 1e-9}},
    {"passes tried at once, never kept", {.passSwitchFactor = 1e-9, .passKeepFactor = 0}},
    {"numbered breadth-first", {.breadthOrder = BreadthOrder::Always}},
    {"numbered breadth-first, passes right after the start", {.budgetFactor = 0, .breadthOrder = BreadthOrder::Always}},
    {"numbered breadth-first, phases right after the start",
     {.budgetFactor = 0, .passBudgetFactor = 0, .breadthOrder = BreadthOrder::Always}},
};

// c1 (1) is matched to c2 (4) first, the one neighbour of least degree,
// then c3 (5) to c4 (6), r (2) and x (3) each to one vertex of their
// triangle. The free vertex of the y triangle (7, 8) is searched first: r
// is its first neighbour, so r's mate closes the triangle into a blossom;
// from it the five-cycle r, c1 .. c4 closes into a second blossom around
// the first, and only from c1 or c4, even in that one, does the search reach
// x and through x the free vertex of the z triangle (9, 10).
const char* const kFlowerPair =
    "p 10 13\n"
    "a 1 2\na 1 3\na 1 4\na 2 6\na 2 7\na 2 8\na 3 6\na 3 9\na 3 10\n"
    "a 4 5\na 5 6\na 7 8\na 9 10\n";

// Ten flower pairs, vertices 10k+1 .. 10k+10: the start leaves one
// augmenting path in each.
std::string flowerPairs(std::uint32_t copies) {
    const Ends one = endsFromText(kFlowerPair);
    std::string text = "p " + std::to_string(10 * copies) + " " + std::to_string(13 * copies) + "\n";
    for (std::uint32_t k = 0; k < copies; ++k) {
        for (std::size_t e = 0; e < one.ends.size(); e += 2) {
            text += "a " + std::to_string(one.ends[e] + 10 * k) + " " + std::to_string(one.ends[e + 1] + 10 * k) + "\n";
        }
    }
    return text;
}

// From the empty matching every vertex roots a tree of the first pass. The
// pass scans 1 first and matches it to 3, the first of its list (whose
// order the vertices' numbers fix); the trees of 2 and 4 then meet only
// that joined pair, so they must stay for a second pass, in which
// 2 - 1 = 3 - 4 is the augmenting path.
const char* const kPathBehindAJoinedPair = "p 4 3\na 1 3\na 1 2\na 3 4\n";

// Two stars whose centres 1 and 2 are joined; the start matches each centre
// to a leaf and leaves two leaves of each free. In the one pass, the first
// free leaf of each star takes its centre as an inner vertex and the second
// meets that tree's inner vertex only: a Hungarian forest of four trees,
// whose barrier is both centres.
const char* const kTwoStarsJoined =
    "p 8 7\na 1 2\na 1 3\na 1 4\na 1 5\na 2 6\na 2 7\na 2 8\n";

struct Fixture {
    const char* name;
    Ends graph;
    std::uint64_t maximum;  // by hand; the oracle agrees
};

void PrintTo(const Fixture& f, std::ostream* os) { *os << f.name; }

Ends noEdges(std::uint32_t vertexCount) { return {vertexCount, {}}; }

std::vector<Fixture> fixtures() {
    return {
        {"no vertices", noEdges(0), 0},
        {"no edges", noEdges(5), 0},
        {"only loops", endsFromText("p 3 3\na 1 1\na 3 3\na 3 3\n"), 0},
        {"one edge between the two highest of 100000",
         endsFromText("p 100000 3\na 100000 99999\na 99999 99999\na 99999 100000\n"), 1},
        {"star at the top of 100000, centre last",
         endsFromText("p 100000 3\na 99997 100000\na 100000 99998\na 99999 100000\n"), 1},
        {"parallel path of four", endsFromText("p 4 5\na 1 2\na 2 1\na 2 3\na 3 2\na 3 4\n"), 2},
        {"doubled triangle with loops", endsFromText("p 3 8\na 1 2\na 2 1\na 2 3\na 3 2\na 3 1\na 1 3\na 1 1\na 2 2\n"),
         1},
        {"path of three", endsFromText("p 3 2\na 1 2\na 2 3\n"), 1},
        {"five-cycle", endsFromText("p 5 5\na 1 2\na 2 3\na 3 4\na 4 5\na 5 1\n"), 2},
        {"two pentagons joined", endsFromText("p 10 11\na 1 2\na 2 3\na 3 4\na 4 5\na 5 1\na 6 7\na 7 8\na 8 9\n"
                                              "a 9 10\na 10 6\na 2 7\n"),
         5},
        {"bloom inside a bloom", endsFromText("p 8 9\na 6 8\na 6 3\na 3 5\na 6 7\na 8 3\na 4 2\na 2 5\na 4 1\na 7 5\n"),
         4},
        {"hub with five leaves and a triangle", endsFromText("p 8 8\na 1 2\na 1 3\na 1 4\na 1 5\na 1 6\n"
                                                             "a 6 7\na 7 8\na 8 6\n"),
         2},
        {"flower pair", endsFromText(kFlowerPair), 5},
        {"path behind a joined pair", endsFromText(kPathBehindAJoinedPair), 2},
        {"two stars joined", endsFromText(kTwoStarsJoined), 2},
        {"ten flower pairs", endsFromText(flowerPairs(10)), 50},
        {"isolated vertices between two triangles", endsFromText("p 12 6\na 2 3\na 3 4\na 4 2\na 11 9\na 9 10\na 10 11\n"),
         2},
    };
}

class FastMatchingFixture : public ::testing::TestWithParam<Fixture> {};

TEST_P(FastMatchingFixture, ReachesTheMaximumAndProvesItWithEveryOption) {
    const Fixture& f = GetParam();
    const kelpor::EdgeList list = f.graph.edgeList();
    ASSERT_EQ(oracleMatchingSize(list), f.maximum) << "the fixture's maximum is wrong";
    for (const OptionCase& option : kOptionCases) {
        SCOPED_TRACE(option.name);
        const FastMatching fast = runOn(f.graph, option.options);
        EXPECT_EQ(fast.vertexCount(), f.graph.vertexCount);
        EXPECT_EQ(fast.size(), f.maximum);
        EXPECT_EQ(fastQueryViolation(fast), "");
        const CheckResult check = checkSolution(list, fastSolution(fast));
        EXPECT_TRUE(check.ok) << check.message;
        const FastMatching again = runOn(f.graph, option.options);
        EXPECT_EQ(again.matchedEdges(), fast.matchedEdges()) << "a second object on the same graph differs";
        EXPECT_EQ(again.barrier(), fast.barrier()) << "a second object on the same graph differs";
    }
}

// A run starts afresh, whatever an earlier run on the object left behind.
TEST_P(FastMatchingFixture, RunningAgainGivesWhatAFreshObjectGives) {
    const Fixture& f = GetParam();
    FastMatching reused(f.graph.vertexCount, f.graph.ends.data(), f.graph.edgeCount());
    for (const OptionCase& option : kOptionCases) {
        SCOPED_TRACE(option.name);
        reused.run(option.options);
        const FastMatching fresh = runOn(f.graph, option.options);
        EXPECT_EQ(reused.matchedEdges(), fresh.matchedEdges());
        EXPECT_EQ(reused.barrier(), fresh.barrier());
        EXPECT_EQ(reused.stats().augmentations, fresh.stats().augmentations);
        EXPECT_EQ(reused.stats().searches, fresh.stats().searches);
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FastMatchingFixture, ::testing::ValuesIn(fixtures()), [](const auto& info) {
    std::string name;
    for (char c : std::string(info.param.name)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
});

TEST(FastMatching, IsolatedAndLoopedVerticesStayFreeAndOutOfTheBarrier) {
    const Ends graph = endsFromText("p 1000000 4\na 999997 1000000\na 1000000 999998\na 999999 1000000\na 5 5\n");
    const FastMatching fast = runOn(graph, {});
    for (std::uint32_t v : {0u, 4u, 500000u, 999995u}) EXPECT_EQ(fast.mate(v), FastMatching::kNone) << v;
    // Of the star only its centre can prove that two leaves stay free.
    EXPECT_EQ(fast.barrier(), std::vector<std::uint32_t>{999999});
    const std::uint32_t leaf = fast.mate(999999);
    EXPECT_TRUE(leaf == 999996 || leaf == 999997 || leaf == 999998) << leaf;
}

TEST(FastMatching, MatchedEdgesNameTheGraphsOwnVertices) {
    // Only vertices 2, 4, 6 and 9 carry edges; the result must use their
    // numbers, not the places they take among the vertices with edges.
    const Ends graph = endsFromText("p 9 4\na 9 6\na 4 6\na 6 6\na 6 2\n");
    const FastMatching fast = runOn(graph, {});
    ASSERT_EQ(fast.size(), 1u);
    const auto edge = fast.matchedEdges().front();
    EXPECT_TRUE(edge == FastMatching::Edge(1, 5) || edge == FastMatching::Edge(3, 5) || edge == FastMatching::Edge(5, 8))
        << edge.first << "-" << edge.second;
    EXPECT_EQ(fast.barrier(), std::vector<std::uint32_t>{5});
}

TEST(FastMatching, SearchShrinksNestedBlossomsToAugment) {
    const FastMatching fast = runOn(endsFromText(kFlowerPair), kSearchesOnly);
    EXPECT_EQ(fast.stats().startMatched, 4u) << "the start no longer leaves the path through the blossoms";
    EXPECT_EQ(fast.stats().augmentations, 1u);
    EXPECT_GE(fast.stats().blossoms, 2u) << "no blossom inside a blossom was shrunk";
    EXPECT_EQ(fast.stats().phases, 0u);
    EXPECT_EQ(fast.size(), 5u);
}

TEST(FastMatching, PhasesAugmentWhenTheSearchesHaveNoBudget) {
    const FastMatching fast = runOn(endsFromText(kFlowerPair), {.budgetFactor = 0, .passBudgetFactor = 0});
    EXPECT_EQ(fast.stats().searches, 0u);
    EXPECT_GE(fast.stats().phases, 1u);
    EXPECT_EQ(fast.stats().augmentations, 1u);
    EXPECT_EQ(fast.size(), 5u);
}

TEST(FastMatching, PhasesFinishWhatTheSearchesLeftWhenTheBudgetRunsOut) {
    const FastMatching fast = runOn(endsFromText(flowerPairs(10)), {.budgetFactor = 0.01, .passBudgetFactor = 0});
    EXPECT_EQ(fast.stats().startMatched, 40u);
    EXPECT_GE(fast.stats().searches, 1u) << "the budget ran out before any search";
    EXPECT_GE(fast.stats().phases, 1u) << "the searches did all the work";
    EXPECT_EQ(fast.stats().augmentations, 10u);
    EXPECT_EQ(fast.size(), 50u);
}

TEST(FastMatching, WithoutTheStartTheSearchesDoEverything) {
    const FastMatching fast =
        runOn(endsFromText(flowerPairs(3)), {.budgetFactor = 1e9, .passBudgetFactor = 0, .karpSipserStart = false});
    EXPECT_EQ(fast.stats().startMatched, 0u);
    EXPECT_EQ(fast.stats().augmentations, 15u);
    EXPECT_EQ(fast.stats().phases, 0u);
    EXPECT_EQ(fast.size(), 15u);
}

// The two trees of the free vertices meet in the middle of the path, after
// the y tree has shrunk its blossoms.
TEST(FastMatching, PassShrinksBlossomsInsideOneTreeAndAugmentsWhereTwoTreesMeet) {
    const FastMatching fast = runOn(endsFromText(kFlowerPair), kPassesOnly);
    EXPECT_EQ(fast.stats().searches, 0u);
    EXPECT_EQ(fast.stats().passes, 1u);
    EXPECT_GE(fast.stats().blossoms, 1u) << "no blossom was shrunk";
    EXPECT_EQ(fast.stats().augmentations, 1u);
    EXPECT_EQ(fast.stats().phases, 0u);
    EXPECT_EQ(fast.size(), 5u);
}

TEST(FastMatching, PassKeepsATreeThatMetAJoinedTree) {
    const FastMatching fast = runOn(endsFromText(kPathBehindAJoinedPair), {.budgetFactor = 0, .karpSipserStart = false});
    EXPECT_EQ(fast.stats().passes, 2u);
    EXPECT_EQ(fast.stats().augmentations, 2u) << "a tree that met a joined one left the graph";
    EXPECT_EQ(fast.size(), 2u);
}

TEST(FastMatching, PhasesFinishWhatThePassesLeftWhenTheBudgetRunsOut) {
    const FastMatching fast =
        runOn(endsFromText(kPathBehindAJoinedPair), {.budgetFactor = 0, .passBudgetFactor = 1e-9, .karpSipserStart = false});
    EXPECT_EQ(fast.stats().passes, 1u);
    EXPECT_GE(fast.stats().phases, 1u);
    EXPECT_EQ(fast.stats().augmentations, 2u);
    EXPECT_EQ(fast.size(), 2u);
}

TEST(FastMatching, PassWithoutAPathLeavesTheHungarianForestsBarrier) {
    const FastMatching fast = runOn(endsFromText(kTwoStarsJoined), kPassesOnly);
    EXPECT_EQ(fast.stats().startMatched, 2u);
    EXPECT_EQ(fast.stats().passes, 1u);
    EXPECT_EQ(fast.stats().phases, 0u);
    EXPECT_EQ(fast.barrier(), (std::vector<std::uint32_t>{0, 1}));
    EXPECT_EQ(fast.size(), 2u);
}

// An odd cycle of 401 vertices (1 .. 401), vertex 2 joined to a, a to two
// leaves: with the cycle matched but for vertex 1, and a to its first leaf,
// vertex 1 and the second leaf are free, and neither can be matched. Vertex
// 1's search would grow a Hungarian tree of the whole cycle; given up, the
// leaf's search fails at once, and vertex 1, alone in its component then,
// is left free without one.
TEST(FastMatching, ASearchOfNearlyAWholeComponentWaitsForTheFewFreeVerticesLeftThere) {
    std::string text = "p 404 404\n";
    for (std::uint32_t v = 1; v <= 401; ++v) text += "a " + std::to_string(v) + " " + std::to_string(v % 401 + 1) + "\n";
    text += "a 2 402\na 402 403\na 402 404\n";
    const Ends graph = endsFromText(text);
    std::vector<FastMatching::Edge> start{{401, 402}};
    for (std::uint32_t v = 1; v < 401; v += 2) start.emplace_back(v, v + 1);
    FastMatching fast(graph.vertexCount, graph.ends.data(), graph.edgeCount());
    fast.run({.budgetFactor = 1e9, .passBudgetFactor = 0, .componentsAfter = 0}, start);
    EXPECT_EQ(fast.size(), 201u);
    const CheckResult check = checkSolution(graph.edgeList(), fastSolution(fast));
    EXPECT_TRUE(check.ok) << check.message;
    EXPECT_EQ(fast.barrier(), std::vector<std::uint32_t>{401});
    EXPECT_EQ(fast.stats().aloneLeftFree, 1u);
    EXPECT_LT(fast.stats().searchSteps, 401u) << "vertex 1's search grew the whole cycle";
}

// With a switch factor no search meets, the first search hands over to the passes.
TEST(FastMatching, SearchesHandOverToPassesWhenTheyCostMoreThanPasses) {
    const FastMatching fast = runOn(endsFromText(flowerPairs(10)), {.passSwitchFactor = 1e-9});
    EXPECT_EQ(fast.stats().searches, 1u);
    EXPECT_GE(fast.stats().passes, 1u);
    EXPECT_EQ(fast.size(), 50u);
}

// A side x side triangulated grid, its vertices numbered row by row or
// shuffled; and a random graph of as many vertices, three edges each.
Ends meshOf(std::uint32_t side, bool shuffled) {
    std::vector<std::uint32_t> label(side * side);
    for (std::uint32_t v = 0; v < label.size(); ++v) label[v] = v + 1;
    std::mt19937_64 random(7);
    if (shuffled) std::shuffle(label.begin(), label.end(), random);
    Ends mesh{side * side, {}};
    for (std::uint32_t y = 0; y < side; ++y) {
        for (std::uint32_t x = 0; x < side; ++x) {
            const std::uint32_t v = y * side + x;
            if (x + 1 < side) mesh.ends.insert(mesh.ends.end(), {label[v], label[v + 1]});
            if (y + 1 < side) mesh.ends.insert(mesh.ends.end(), {label[v], label[v + side]});
            if (x + 1 < side && y + 1 < side) mesh.ends.insert(mesh.ends.end(), {label[v], label[v + side + 1]});
        }
    }
    return mesh;
}

Ends randomOf(std::uint32_t n) {
    std::mt19937_64 random(8);
    std::uniform_int_distribution<std::uint32_t> vertex(1, n);
    Ends graph{n, {}};
    for (std::uint32_t k = 0; k < 3 * n; ++k) graph.ends.insert(graph.ends.end(), {vertex(random), vertex(random)});
    return graph;
}

TEST(FastMatching, NumbersAnewOnlyALargeGraphWhoseNumberingScattersNearNeighbours) {
    const struct {
        const char* name;
        Ends graph;
        bool ordered;
    } cases[] = {
        {"a shuffled mesh", meshOf(300, true), true},
        {"a mesh numbered row by row", meshOf(300, false), false},
        {"a random graph", randomOf(90000), false},
        {"a small shuffled mesh", meshOf(100, true), false},
    };
    for (const auto& c : cases) {
        const FastMatching fast = runOn(c.graph, {});
        EXPECT_EQ(fast.stats().breadthOrdered, c.ordered) << c.name;
        EXPECT_EQ(fastQueryViolation(fast), "") << c.name;
        const CheckResult check = checkSolution(c.graph.edgeList(), fastSolution(fast));
        EXPECT_TRUE(check.ok) << c.name << ": " << check.message;
    }
}

// Numbered anew, the object still takes and gives the caller's numbers: a
// perfect start comes back as it was.
TEST(FastMatching, BreadthOrderKeepsTheCallersNumbers) {
    const Ends ring = endsFromText("p 6 6\na 1 4\na 4 2\na 2 6\na 6 3\na 3 5\na 5 1\n");
    const std::vector<FastMatching::Edge> start = {{0, 3}, {1, 5}, {2, 4}};
    FastMatching fast(ring.vertexCount, ring.ends.data(), ring.edgeCount());
    fast.run({.breadthOrder = BreadthOrder::Always}, start);
    EXPECT_TRUE(fast.stats().breadthOrdered);
    EXPECT_EQ(fast.matchedEdges(), start);
    for (auto [u, v] : start) EXPECT_EQ(fast.mate(u), v);
    EXPECT_EQ(fastQueryViolation(fast), "");
}

}  // namespace
}  // namespace kelpor::testing
