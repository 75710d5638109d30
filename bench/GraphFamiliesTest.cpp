#include "bench/GraphFamilies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <numeric>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/FastMatching.h"

namespace kelpor::bench {
namespace {

constexpr std::uint64_t kSeed = 7;

// A loop counts twice.
std::vector<std::uint32_t> degrees(const EdgeList& graph) {
    std::vector<std::uint32_t> degree(graph.vertexCount);
    for (const Edge& e : graph.edges) {
        ++degree[e.u];
        ++degree[e.v];
    }
    return degree;
}

// Degree -> how many vertices have it.
std::map<std::uint32_t, std::uint32_t> degreeHistogram(const EdgeList& graph) {
    std::map<std::uint32_t, std::uint32_t> histogram;
    for (std::uint32_t d : degrees(graph)) ++histogram[d];
    return histogram;
}

std::string testName(std::string_view family, std::uint32_t n = 0) {
    std::string name(family);
    std::replace(name.begin(), name.end(), '-', '_');
    return n ? name + "_" + std::to_string(n) : name;
}

FastMatching matchingOf(const EdgeList& graph, const FastOptions& options = {}) {
    std::vector<std::uint32_t> ends;
    for (const Edge& e : graph.edges) {
        ends.push_back(e.u + 1);
        ends.push_back(e.v + 1);
    }
    FastMatching matching(graph.vertexCount, ends.data(), graph.edges.size());
    matching.run(options);
    return matching;
}

// Two colours, or none when an odd cycle is found.
bool isBipartite(const EdgeList& graph) {
    std::vector<std::vector<std::uint32_t>> adjacent(graph.vertexCount);
    for (const Edge& e : graph.edges) {
        adjacent[e.u].push_back(e.v);
        adjacent[e.v].push_back(e.u);
    }
    std::vector<int> colour(graph.vertexCount, -1);
    for (std::uint32_t start = 0; start < graph.vertexCount; ++start) {
        if (colour[start] >= 0) continue;
        colour[start] = 0;
        std::vector<std::uint32_t> stack{start};
        while (!stack.empty()) {
            const std::uint32_t v = stack.back();
            stack.pop_back();
            for (std::uint32_t w : adjacent[v]) {
                if (colour[w] == colour[v]) return false;
                if (colour[w] < 0) {
                    colour[w] = 1 - colour[v];
                    stack.push_back(w);
                }
            }
        }
    }
    return true;
}

bool isSimple(const EdgeList& graph) {
    std::set<std::pair<std::uint32_t, std::uint32_t>> seen;
    for (const Edge& e : graph.edges) {
        if (e.u == e.v || !seen.insert(std::minmax(e.u, e.v)).second) return false;
    }
    return true;
}

std::uint32_t componentCount(const EdgeList& graph) {
    std::vector<std::uint32_t> parent(graph.vertexCount);
    std::iota(parent.begin(), parent.end(), 0u);
    auto root = [&](std::uint32_t v) {
        while (parent[v] != v) v = parent[v] = parent[parent[v]];
        return v;
    };
    std::uint32_t components = graph.vertexCount;
    for (const Edge& e : graph.edges) {
        const std::uint32_t a = root(e.u);
        const std::uint32_t b = root(e.v);
        if (a != b) {
            parent[a] = b;
            --components;
        }
    }
    return components;
}

struct Shape {
    const char* family;
    std::uint32_t n;
    std::uint32_t vertices;
    std::uint32_t edges;
    std::map<std::uint32_t, std::uint32_t> degrees;  // empty: not fixed by the family
};

std::string shapeName(const testing::TestParamInfo<Shape>& info) {
    return testName(info.param.family, info.param.n);
}

class FamilyShape : public testing::TestWithParam<Shape> {};

TEST_P(FamilyShape, HasTheFamilysCountsAndDegrees) {
    const Shape& shape = GetParam();
    const EdgeList graph = makeFamilyGraph(shape.family, shape.n, kSeed);
    EXPECT_EQ(graph.vertexCount, shape.vertices);
    EXPECT_EQ(graph.edges.size(), shape.edges);
    for (const Edge& e : graph.edges) {
        ASSERT_LT(e.u, graph.vertexCount);
        ASSERT_LT(e.v, graph.vertexCount);
    }
    if (!shape.degrees.empty()) {
        EXPECT_EQ(degreeHistogram(graph), shape.degrees);
    }
}

// The degree tables are what the constructions give: a 31 x 31 grid; 200
// pentagons with 199 joining edges; a hub clique of 44 with 956 chain
// vertices, 119 chains of 8 and one of 4. Dense has floor(sqrt(25000))
// vertices; sparse-ids spreads 100 used vertices over 1000 numbers.
INSTANTIATE_TEST_SUITE_P(
    Families, FamilyShape,
    testing::Values(Shape{"random", 1000, 1000, 3000, {}}, Shape{"simple", 1000, 1000, 5000, {}},
                    Shape{"grid", 1000, 961, 1860, {{2, 4}, {3, 116}, {4, 841}}},
                    Shape{"grid", 1, 1, 0, {{0, 1}}}, Shape{"cubic", 1001, 1000, 1500, {{3, 1000}}},
                    Shape{"pentagons", 1003, 1000, 1199, {{2, 602}, {3, 398}}},
                    Shape{"strips", 1000, 1000, 1997, {{2, 2}, {3, 2}, {4, 996}}},
                    Shape{"path", 1000, 1000, 999, {{1, 2}, {2, 998}}},
                    Shape{"hub", 1000, 1000, 1902, {{1, 120}, {2, 836}, {43, 43}, {163, 1}}},
                    Shape{"cap", 1000, 1000, 1000, {}}, Shape{"dense", 1000, 158, 2000, {}},
                    Shape{"sparse-ids", 1000, 1000, 300, {}},
                    Shape{"mesh", 1000, 961, 2760, {{2, 2}, {3, 2}, {4, 116}, {6, 841}}}),
    shapeName);

class EveryFamily : public testing::TestWithParam<std::string_view> {};

// Adversaries whose point is the order they were built in: no shuffle, and
// for the first two nothing drawn at all.
bool isOrderedOnPurpose(std::string_view family) {
    return family == "gate" || family == "hub-gate" || family == "gate-perturbed";
}
bool drawsNothing(std::string_view family) { return family == "gate" || family == "hub-gate"; }

TEST_P(EveryFamily, IsTheSameGraphForTheSameSeedAndAnotherForAnother) {
    const EdgeList first = makeFamilyGraph(GetParam(), 500, kSeed);
    const EdgeList again = makeFamilyGraph(GetParam(), 500, kSeed);
    const EdgeList other = makeFamilyGraph(GetParam(), 500, kSeed + 1);
    EXPECT_EQ(grfText(first), grfText(again));
    if (!drawsNothing(GetParam())) {
        EXPECT_NE(grfText(first), grfText(other));
    }
}

INSTANTIATE_TEST_SUITE_P(Families, EveryFamily, testing::ValuesIn(familyNames()),
                         [](const testing::TestParamInfo<std::string_view>& info) {
                             return testName(info.param);
                         });

// The builders write structured graphs in their own order; after the
// shuffle, an edge's ends lie far apart in number, the first end is the
// smaller one about half the time, and neighbouring edges seldom meet.
TEST_P(EveryFamily, HidesTheOrderItWasBuiltIn) {
    if (isOrderedOnPurpose(GetParam())) GTEST_SKIP() << "ordered on purpose";
    const EdgeList graph = makeFamilyGraph(GetParam(), 5000, kSeed);
    const double m = static_cast<double>(graph.edges.size());
    std::size_t close = 0, ascending = 0, meeting = 0;
    for (std::size_t k = 0; k < graph.edges.size(); ++k) {
        const Edge& e = graph.edges[k];
        close += std::max(e.u, e.v) - std::min(e.u, e.v) < graph.vertexCount / 50;
        ascending += e.u < e.v;
        if (k > 0) {
            const Edge& before = graph.edges[k - 1];
            meeting += e.u == before.u || e.u == before.v || e.v == before.u || e.v == before.v;
        }
    }
    EXPECT_LT(close / m, 0.1) << "ends close in number";
    EXPECT_NEAR(ascending / m, 0.5, 0.05) << "first ends smaller";
    EXPECT_LT(meeting / m, 0.2) << "neighbouring edges meeting";
}

// Only random and cap allow loops and parallel edges.
TEST(SimpleFamilies, HaveNoLoopsAndNoParallelEdges) {
    for (std::string_view family : familyNames()) {
        if (family == "random" || family == "cap") continue;
        EXPECT_TRUE(isSimple(makeFamilyGraph(family, 2000, kSeed))) << family;
    }
}

// Shuffling the labels must keep the structure: one piece each.
TEST(StructuredFamilies, StayConnectedAfterTheShuffle) {
    for (const char* family : {"grid", "pentagons", "strips", "path", "hub", "adversary", "mesh"}) {
        EXPECT_EQ(componentCount(makeFamilyGraph(family, 1000, kSeed)), 1u) << family;
    }
}

TEST(FamilyErrors, RejectUnknownFamiliesAndSizesTooSmall) {
    const std::vector<std::pair<const char*, std::uint32_t>> cases = {
        {"nosuch", 1000}, {"random", 0},     {"simple", 10},   {"cubic", 3},
        {"pentagons", 4}, {"powerlaw", 3}, {"sparse-ids", 69}, {"adversary", 27}};
    for (const auto& [family, n] : cases) {
        EXPECT_THROW(makeFamilyGraph(family, n, kSeed), std::invalid_argument) << family << " " << n;
    }
}

// Leaves of a few hubs: no vertex without an edge, most of degree one, a
// heaviest vertex of degree far above the mean, and 30-60% of the vertices
// free in a maximum matching.
TEST(PowerlawFamily, HasHubsAndLeavesAndManyFreeVertices) {
    constexpr std::uint32_t n = 20000;
    const EdgeList graph = makeFamilyGraph("powerlaw", n, kSeed);
    EXPECT_GT(graph.edges.size(), n);
    EXPECT_LE(graph.edges.size(), n + n / 2);
    const std::vector<std::uint32_t> degree = degrees(graph);
    EXPECT_EQ(std::count(degree.begin(), degree.end(), 0u), 0);
    EXPECT_GT(std::count(degree.begin(), degree.end(), 1u), n * 2 / 5);
    EXPECT_GT(*std::max_element(degree.begin(), degree.end()), n / 20);
    const double free = 1.0 - 2.0 * static_cast<double>(matchingOf(graph).size()) / n;
    EXPECT_GE(free, 0.3);
    EXPECT_LE(free, 0.6);
}

TEST(SparseIdsFamily, LeavesNineNumbersInTenWithoutAnEdge) {
    const EdgeList graph = makeFamilyGraph("sparse-ids", 20000, kSeed);
    const std::vector<std::uint32_t> degree = degrees(graph);
    const auto used = degree.size() - std::count(degree.begin(), degree.end(), 0u);
    EXPECT_LE(used, 2000u);
    EXPECT_GT(used, 1900u);
}

// Points in the unit square joined when close: the mean degree is what the
// radius was chosen for, and nothing is joined to itself or twice.
TEST(GeometricFamily, HasTheMeanDegreeItWasDrawnFor) {
    const EdgeList graph = makeFamilyGraph("geometric", 20000, kSeed);
    EXPECT_EQ(graph.vertexCount, 20000u);
    EXPECT_NEAR(2.0 * static_cast<double>(graph.edges.size()) / graph.vertexCount, 6.0, 0.3);
    EXPECT_TRUE(isSimple(graph));
}

// The adversary's point: bipartite with a perfect matching and no vertex of
// degree below two, so that Karp-Sipser's start, taking vertices in their
// shuffled number order, guesses, and leaves about one augmentation per two
// paths. n = 20000: paths of 2 * 10 vertices, 500
// of them, and two traps of 2500 + 2500.
TEST(AdversaryFamily, HasAPerfectMatchingTheStartMissesOnePathInTwo) {
    constexpr std::uint32_t n = 20000, paths = 500;
    const EdgeList graph = makeFamilyGraph("adversary", n, kSeed);
    EXPECT_EQ(graph.vertexCount, n);
    EXPECT_TRUE(isBipartite(graph));
    EXPECT_EQ(degreeHistogram(graph).begin()->first, 2u);
    const FastMatching matching = matchingOf(graph, {.visitOrder = VisitOrder::Numbered});
    EXPECT_EQ(matching.size(), n / 2);
    const std::uint64_t repairs = n / 2 - matching.stats().startMatched;
    EXPECT_GT(repairs, paths / 3);
    EXPECT_LT(repairs, paths * 2 / 3);
}

// The gates' point: a perfect matching, which a start taking vertices in
// number order misses once for every entry (k = 40: 4880 + 280 vertices).
TEST(GateFamilies, HaveAPerfectMatchingAndTheirCounts) {
    constexpr std::uint32_t k = 40, n = 3 * k * k + 7 * k;
    for (const char* family : {"gate", "gate-perturbed", "gate-shuffled", "hub-gate"}) {
        SCOPED_TRACE(family);
        const EdgeList graph = makeFamilyGraph(family, n, kSeed);
        EXPECT_EQ(graph.vertexCount, std::string_view(family) == "hub-gate" ? n + 1 : n);
        EXPECT_EQ(matchingOf(graph).size(), n / 2);
    }
    const FastMatching numbered = matchingOf(makeFamilyGraph("gate", n, kSeed), {.visitOrder = VisitOrder::Numbered});
    EXPECT_EQ(numbered.stats().startMatched, n / 2 - k) << "the numbered start no longer falls into the gate";
}

TEST(GrfText, WritesTheHeaderThenOneBasedEdgeLines) {
    const EdgeList graph{3, {{0, 1}, {2, 1}, {2, 2}}};
    EXPECT_EQ(grfText(graph), "p 3 3\na 1 2\na 3 2\na 3 3\n");
}

}  // namespace
}  // namespace kelpor::bench
