// Inputs whose search depth grows with their size: long paths, long chains
// of erasures and blooms nested tens of thousands deep. They must run on the
// default 8 MiB stack, so every deep walk of the engine has to be iterative.
#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/EngineSteps.h"
#include "graph/Storage.h"
#include "tests/support/TestGraphs.h"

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

void reverseEdgeOrder(EdgeList& list) { std::reverse(list.edges.begin(), list.edges.end()); }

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

struct PathCase {
    const char* name;
    bool tail;
    bool reversed;
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class DeepPathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(DeepPathTest, MillionVertexPathIsMatchedPerfectly) {
    const PathCase c = GetParam();
    Fixture fixture = c.tail ? pathWithTail(kPathVertices) : Fixture{path(kPathVertices), {}};
    if (c.reversed) reverseEdgeOrder(fixture.list);
    OwnedGraph graph = graphFromEdges(fixture.list);
    matchByHand(graph.get(), fixture.matched);

    if (c.tail) {
        clearAugmentFlags();
        resetSearchState(graph.get());
        runPhase(graph.get());
        const std::uint32_t tail = tailStart(kPathVertices);
        EXPECT_EQ(erasedCount(graph.get(), tail, kPathVertices), kPathVertices - tail)
            << "erasing the tail's root must erase the whole chain of successors behind it";
    }
    computeMaximumMatching(graph.get());
    EXPECT_EQ(matchingViolation(graph.get()), "");
    // n/2 edges is a perfect matching, so nothing larger exists.
    EXPECT_EQ(matchingSize(graph.get()), kPathVertices / 2) << "path of " << kPathVertices << " vertices";
}

INSTANTIATE_TEST_SUITE_P(Paths, DeepPathTest,
                         ::testing::Values(PathCase{"Unmatched", false, false},
                                           PathCase{"UnmatchedReversed", false, true},
                                           PathCase{"ErasureChain", true, false},
                                           PathCase{"ErasureChainReversed", true, true}),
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

    const std::uint32_t bloomsBefore = bloomCounter;
    clearAugmentFlags();
    resetSearchState(graph.get());
    runPhase(graph.get());
    EXPECT_EQ(bloomCounter - bloomsBefore, c.depth) << "one bloom per triangle";
    EXPECT_EQ(matchingViolation(graph.get()), "");
    EXPECT_EQ(matchingSize(graph.get()), perfect) << "the one augmenting path was not traced";

    computeMaximumMatching(graph.get());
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
    resetSearchState(graph);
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
