// Inputs whose search depth grows with their size: long paths, long chains
// of erasures and blooms nested tens of thousands deep. They must run on the
// default 8 MiB stack, so every deep walk of the engine has to be iterative.
#include <algorithm>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/EngineSteps.h"
#include "graph/Storage.h"
#include "tests/support/TestGraphs.h"
#include "tests/support/TestEngine.h"

namespace kelpor::testing {
namespace {

using Pairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

struct Fixture {
    EdgeList list;
    Pairs matched;  // set by hand before the run
};

std::uint32_t erasedCount(const GraphData* graph, std::uint32_t from, std::uint32_t to) {
    std::uint32_t count = 0;
    for (std::uint32_t v = from; v < to; ++v) count += graph->vertices[v].erased;
    return count;
}

// The same over vertices from .. to-1 as they were before a relabelling.
std::uint32_t erasedCount(const GraphData* graph, const std::vector<std::uint32_t>& label, std::uint32_t from,
                          std::uint32_t to) {
    std::uint32_t count = 0;
    for (std::uint32_t v = from; v < to; ++v) count += graph->vertices[label[v]].erased;
    return count;
}

void reverseEdgeOrder(EdgeList& list) { std::reverse(list.edges.begin(), list.edges.end()); }

// New vertex labels, edge order and edge directions, the same for the pairs
// matched by hand. Returns each old vertex's new label; seed 0 keeps all.
std::vector<std::uint32_t> shuffleGraph(Fixture& fixture, std::uint64_t seed) {
    std::vector<std::uint32_t> label(fixture.list.vertexCount);
    std::iota(label.begin(), label.end(), 0u);
    if (seed == 0) return label;
    std::mt19937_64 random(seed);
    std::shuffle(label.begin(), label.end(), random);
    for (auto& [u, v] : fixture.list.edges) {
        u = label[u];
        v = label[v];
        if (random() % 2 == 0) std::swap(u, v);
    }
    std::shuffle(fixture.list.edges.begin(), fixture.list.edges.end(), random);
    for (auto& [u, v] : fixture.matched) {
        u = label[u];
        v = label[v];
    }
    return label;
}

// The independent checker proves the matching maximum with the engine's barrier.
void expectCertified(const GraphData* graph, const std::string& what) {
    const CheckResult check = checkSolution(edgeListOf(graph), certifiedSolution(graph));
    EXPECT_TRUE(check.ok) << what << ": " << check.message;
}

// --- paths ----------------------------------------------------------------

constexpr std::uint32_t kPathVertices = 1000000;

EdgeList path(std::uint32_t n) {
    EdgeList list;
    list.vertexCount = n;
    for (std::uint32_t v = 0; v + 1 < n; ++v) list.edges.emplace_back(v, v + 1);
    return list;
}

// Free vertices 0 and f = 2K+1 with everything between them matched in
// pairs: one augmenting path of 2K+1 edges, found at level K. The tail
// beyond f is matched too; its vertices hang off f as a single chain of
// successors, so erasing f cuts off the whole tail, one vertex deeper each.
std::uint32_t tailStart(std::uint32_t n) { return 2 * (n / 3) + 2; }

Fixture pathWithTail(std::uint32_t n) {
    Fixture fixture{path(n), {}};
    const std::uint32_t f = tailStart(n) - 1;
    for (std::uint32_t v = 1; v + 1 < f; v += 2) fixture.matched.emplace_back(v, v + 1);
    for (std::uint32_t v = f + 1; v + 1 < n; v += 2) fixture.matched.emplace_back(v, v + 1);
    return fixture;
}

// Everything matched but the two ends: one augmenting path, n-1 edges long.
Fixture pathMatchedButItsEnds(std::uint32_t n) {
    Fixture fixture{path(n), {}};
    for (std::uint32_t v = 1; v + 2 < n; v += 2) fixture.matched.emplace_back(v, v + 1);
    return fixture;
}

enum class Start { Unmatched, MatchedButEnds, Tail };

struct PathCase {
    const char* name;
    Start start;
    bool reversed;
    std::uint32_t vertices = kPathVertices;
    std::uint64_t shuffleSeed = 0;  // 0: labels and edge order as built
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class DeepPathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(DeepPathTest, MillionVertexPathIsMatchedPerfectly) {
    const PathCase c = GetParam();
    const std::uint32_t n = c.vertices;
    Fixture fixture = c.start == Start::Tail             ? pathWithTail(n)
                      : c.start == Start::MatchedButEnds ? pathMatchedButItsEnds(n)
                                                         : Fixture{path(n), {}};
    if (c.reversed) reverseEdgeOrder(fixture.list);
    const std::vector<std::uint32_t> label = shuffleGraph(fixture, c.shuffleSeed);
    OwnedGraph graph = graphFromEdges(fixture.list);
    matchByHand(graph.get(), fixture.matched);

    if (c.start == Start::Tail) {
        engine().clearAugmentFlags();
        engine().resetSearchState(graph.get());
        engine().runPhase(graph.get());
        const std::uint32_t tail = tailStart(n);
        EXPECT_EQ(erasedCount(graph.get(), label, tail, n), n - tail)
            << "erasing the tail's root must erase the whole chain of successors behind it";
    }
    engine().computeMaximumMatching(graph.get());
    const std::string what = "path of " + std::to_string(n) + " vertices, shuffle seed " + std::to_string(c.shuffleSeed);
    EXPECT_EQ(matchingViolation(graph.get()), "") << what;
    // n/2 edges is a perfect matching, so nothing larger exists; Boost would
    // take minutes on a million vertices under the sanitizers.
    EXPECT_EQ(matchingSize(graph.get()), n / 2) << what;
    expectCertified(graph.get(), what);
}

// Shuffled labels are matched from a hand-made start: from an empty
// matching a shuffled path of 10^6 takes the engine some 470 phases, about a
// minute even in a Release build, and its augmenting paths stay short.
//
// Free vertices 0 and 2K+1 with K = 10^6 + 1: the search climbs that many
// levels, and the tail beyond 2K+1 holds a million vertices that are each
// one successor deeper, so the erasure after the augmentation cascades a
// million deep.
constexpr std::uint32_t kMillionDeepTail = 3 * 1000000 + 6;

INSTANTIATE_TEST_SUITE_P(Paths, DeepPathTest,
                         ::testing::Values(PathCase{"Unmatched", Start::Unmatched, false},
                                           PathCase{"UnmatchedReversed", Start::Unmatched, true},
                                           PathCase{"MatchedButItsEndsShuffled", Start::MatchedButEnds, false,
                                                    kPathVertices, 2024},
                                           PathCase{"ErasureChain", Start::Tail, false},
                                           PathCase{"ErasureChainReversed", Start::Tail, true},
                                           PathCase{"ErasureChainShuffled", Start::Tail, false, kPathVertices, 77},
                                           PathCase{"ErasureChainMillionDeep", Start::Tail, false,
                                                    kMillionDeepTail}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- strips of triangles and chains of five-cycles ------------------------

// v joined to v-1 and v-2: every vertex in two triangles.
EdgeList triangleStrip(std::uint32_t n) {
    EdgeList list;
    list.vertexCount = n;
    for (std::uint32_t v = 1; v < n; ++v) {
        list.edges.emplace_back(v - 1, v);
        if (v >= 2) list.edges.emplace_back(v - 2, v);
    }
    return list;
}

// Cycle k is 5k .. 5k+4; its vertex 5k+2 is joined to 5k+5 of the next.
EdgeList fiveCycleChain(std::uint32_t cycles) {
    EdgeList list;
    list.vertexCount = 5 * cycles;
    for (std::uint32_t k = 0; k < cycles; ++k) {
        const std::uint32_t base = 5 * k;
        for (std::uint32_t i = 0; i < 5; ++i) list.edges.emplace_back(base + i, base + (i + 1) % 5);
        if (k + 1 < cycles) list.edges.emplace_back(base + 2, base + 5);
    }
    return list;
}

struct FamilyCase {
    const char* name;
    EdgeList (*build)(std::uint32_t);
    std::uint32_t size;      // vertices, or cycles for the five-cycle chain
    std::uint64_t maximum;   // known size of a maximum matching
};

void PrintTo(const FamilyCase& c, std::ostream* os) { *os << c.name; }

class DeepFamilyTest : public ::testing::TestWithParam<FamilyCase> {};

TEST_P(DeepFamilyTest, MatchesTheKnownMaximumAndProvesIt) {
    const FamilyCase c = GetParam();
    OwnedGraph graph = graphFromEdges(c.build(c.size));
    engine().computeMaximumMatching(graph.get());
    const std::string what = c.name;
    EXPECT_EQ(matchingViolation(graph.get()), "") << what;
    EXPECT_EQ(matchingSize(graph.get()), c.maximum) << what;
    expectCertified(graph.get(), what);
}

// Known sizes, since Boost is far too slow on a million vertices under the
// sanitizers; the small cases below confirm them with Boost. A triangle strip
// holds the path 0, 1, .., n-1, so it matches all but one vertex of an odd
// n. In a five-cycle chain, joining edge 2k-1 to 2k (cycles 2k and 2k+1)
// leaves a path of four in each of the two: with an even number of cycles
// the matching is perfect.
TEST(DeepFamilyKnownSizes, AgreeWithBoostOnSmallMembers) {
    for (std::uint32_t n : {2u, 3u, 7u, 10u, 31u}) {
        EXPECT_EQ(oracleMatchingSize(triangleStrip(n)), n / 2) << "triangle strip of " << n;
    }
    for (std::uint32_t cycles : {2u, 4u, 10u}) {
        EXPECT_EQ(oracleMatchingSize(fiveCycleChain(cycles)), 5 * cycles / 2) << cycles << " five-cycles";
    }
}

constexpr std::uint32_t kMillion = 1000000;
constexpr std::uint32_t kFiveCycles = 200000;

INSTANTIATE_TEST_SUITE_P(
    Families, DeepFamilyTest,
    ::testing::Values(FamilyCase{"TriangleStrip", triangleStrip, kMillion + 1, kMillion / 2},
                      FamilyCase{"FiveCycleChain", fiveCycleChain, kFiveCycles, 5 * kFiveCycles / 2}),
    [](const auto& info) { return std::string(info.param.name); });

// --- nested blooms ----------------------------------------------------------

// A tower of D triangles (x[k-1], y[k], x[k]) with y[k]-x[k] matched, on a
// free root x[0], and a matched tail of 2D+1 edges from x[D] to a free z.
// The search from x[0] closes triangle k into a bloom whose bridge end y[k]
// leads into bloom k-1, so opening the topmost bloom opens all D of them,
// one inside the other. The tail puts the bridge of the only augmenting path
// beyond the tower, so that path runs through every bloom. The perfect
// matching is unique: x[k-1]-y[k], then x[D] and the tail in pairs.
Fixture tower(std::uint32_t depth) {
    const auto x = [](std::uint32_t k) { return k; };
    const auto y = [depth](std::uint32_t k) { return depth + k; };
    const auto t = [depth](std::uint32_t k) { return 2 * depth + k; };  // t(2D+1) is z
    Fixture fixture;
    fixture.list.vertexCount = 4 * depth + 2;
    for (std::uint32_t k = 1; k <= depth; ++k) {
        fixture.list.edges.emplace_back(x(k - 1), y(k));
        fixture.list.edges.emplace_back(y(k), x(k));
        fixture.list.edges.emplace_back(x(k), x(k - 1));
        fixture.matched.emplace_back(y(k), x(k));
    }
    fixture.list.edges.emplace_back(x(depth), t(1));
    for (std::uint32_t k = 1; k <= 2 * depth; ++k) fixture.list.edges.emplace_back(t(k), t(k + 1));
    for (std::uint32_t k = 1; k < 2 * depth; k += 2) fixture.matched.emplace_back(t(k), t(k + 1));
    return fixture;
}

struct TowerCase {
    std::uint32_t depth;
    bool reversed;
};

void PrintTo(const TowerCase& c, std::ostream* os) { *os << "depth " << c.depth << (c.reversed ? ", reversed" : ""); }

class NestedBloomTest : public ::testing::TestWithParam<TowerCase> {};

TEST_P(NestedBloomTest, AugmentingPathThroughNestedBloomsIsTraced) {
    const TowerCase c = GetParam();
    Fixture fixture = tower(c.depth);
    if (c.reversed) reverseEdgeOrder(fixture.list);
    OwnedGraph graph = graphFromEdges(fixture.list);
    matchByHand(graph.get(), fixture.matched);
    const std::size_t perfect = fixture.list.vertexCount / 2;

    const std::uint32_t bloomsBefore = engine().bloomCounter;
    engine().clearAugmentFlags();
    engine().resetSearchState(graph.get());
    engine().runPhase(graph.get());
    EXPECT_EQ(engine().bloomCounter - bloomsBefore, c.depth) << "one bloom per triangle";
    EXPECT_EQ(matchingViolation(graph.get()), "");
    EXPECT_EQ(matchingSize(graph.get()), perfect) << "the one augmenting path was not traced";

    engine().computeMaximumMatching(graph.get());
    EXPECT_EQ(matchingSize(graph.get()), perfect);
    // Boost is quadratic on this family; the small towers check the claim above.
    if (c.depth <= 100) {
        EXPECT_EQ(oracleMatchingSize(fixture.list), perfect);
    }
}

INSTANTIATE_TEST_SUITE_P(Towers, NestedBloomTest,
                         ::testing::Values(TowerCase{1, false}, TowerCase{3, true}, TowerCase{100, false},
                                           TowerCase{100, true}, TowerCase{60000, false},
                                           TowerCase{60000, true}),
                         [](const auto& info) {
                             return "Depth" + std::to_string(info.param.depth) +
                                    (info.param.reversed ? "Reversed" : "");
                         });

// --- eraseSuccessors ----------------------------------------------------------

// Successor relations laid by hand over a graph's half-edges, as the level
// search would leave them: every edge u-v with u < v makes v a successor of u.
void layRelations(GraphData* graph) {
    engine().resetSearchState(graph);
    for (std::uint32_t u = 0; u < graph->vertexCount; ++u) {
        for (HalfEdge* h = graph->vertices[u].edges; h != nullptr; h = h->next) {
            const auto v = static_cast<std::uint32_t>(h->target);
            if (v <= u) continue;
            pushSuccessor(graph->vertices[u], h);
            pushPredecessor(graph->vertices[v], h->twin);
            ++graph->vertices[v].predCount;
        }
    }
}

// The erasure as the recursive definition states it, on copied state.
struct ReferenceErasure {
    std::vector<std::vector<std::int32_t>> successors;
    std::vector<std::int32_t> predCount;
    std::vector<std::uint8_t> erased;

    explicit ReferenceErasure(const GraphData* graph) {
        for (std::uint32_t v = 0; v < graph->vertexCount; ++v) {
            successors.push_back(successorsOf(graph, v));
            predCount.push_back(graph->vertices[v].predCount);
            erased.push_back(graph->vertices[v].erased);
        }
    }

    void eraseSuccessors(std::int32_t v) {
        for (std::int32_t t : successors[v]) {
            if (erased[t]) continue;
            if (--predCount[t] == 0) {
                erased[t] = 1;
                eraseSuccessors(t);
            }
        }
    }
};

TEST(EraseSuccessors, MatchesTheRecursiveDefinitionOnRandomDags) {
    for (std::uint64_t seed = 0; seed < 300; ++seed) {
        std::mt19937_64 random(seed);
        const std::uint32_t n = 2 + static_cast<std::uint32_t>(random() % 400);
        EdgeList list;
        list.vertexCount = n;
        const std::uint32_t m = static_cast<std::uint32_t>(random() % (3 * n));
        for (std::uint32_t k = 0; k < m; ++k) {
            const auto u = static_cast<std::uint32_t>(random() % n);
            const auto v = static_cast<std::uint32_t>(random() % n);
            if (u != v) list.edges.emplace_back(u, v);
            // Parallel edges count twice.
            if (random() % 8 == 0 && u != v) list.edges.emplace_back(v, u);
        }
        OwnedGraph graph = graphFromEdges(list);
        layRelations(graph.get());
        // Some vertices already gone, some counts off by one either way.
        for (std::uint32_t v = 1; v < n; ++v) {
            if (random() % 10 == 0) graph->vertices[v].erased = 1;
            if (random() % 10 == 0) graph->vertices[v].predCount += static_cast<std::int32_t>(random() % 3) - 1;
        }
        graph->vertices[0].erased = 1;
        ReferenceErasure expected(graph.get());
        expected.eraseSuccessors(0);
        eraseSuccessors(graph.get(), 0);

        for (std::uint32_t v = 0; v < n; ++v) {
            ASSERT_EQ(graph->vertices[v].erased, expected.erased[v])
                << "vertex " << v << " erased state differs from the recursive definition (seed " << seed << ")\n"
                << list.toFileText();
            ASSERT_EQ(graph->vertices[v].predCount, expected.predCount[v])
                << "vertex " << v << " predCount differs from the recursive definition (seed " << seed << ")\n"
                << list.toFileText();
        }
    }
}

// A chain far deeper than a recursive erasure could go on 8 MiB, with a sink
// that every chain vertex counts down: it falls only with the last of them.
TEST(EraseSuccessors, ChainOfTwoHundredThousandIsErasedToTheEnd) {
    constexpr std::uint32_t chain = 200000;
    const std::uint32_t sink = chain;
    EdgeList list;
    list.vertexCount = chain + 1;
    for (std::uint32_t v = 0; v + 1 < chain; ++v) {
        list.edges.emplace_back(v, sink);
        list.edges.emplace_back(v, v + 1);
    }
    list.edges.emplace_back(chain - 1, sink);
    OwnedGraph graph = graphFromEdges(list);
    layRelations(graph.get());
    graph->vertices[0].erased = 1;
    eraseSuccessors(graph.get(), 0);
    EXPECT_EQ(erasedCount(graph.get(), 0, chain + 1), chain + 1) << "the chain and its sink must all be erased";
    for (std::uint32_t v = 1; v <= chain; ++v) {
        ASSERT_EQ(graph->vertices[v].predCount, 0) << "vertex " << v << " counted down past its erasure";
    }
}

}  // namespace
}  // namespace kelpor::testing
