#include "bench/GraphFamilies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kelpor::bench {
namespace {

constexpr std::uint64_t kSeed = 7;

// Degree -> how many vertices have it; a loop counts twice.
std::map<std::uint32_t, std::uint32_t> degreeHistogram(const EdgeList& graph) {
    std::vector<std::uint32_t> degree(graph.vertexCount);
    for (const Edge& e : graph.edges) {
        ++degree[e.u];
        ++degree[e.v];
    }
    std::map<std::uint32_t, std::uint32_t> histogram;
    for (std::uint32_t d : degree) ++histogram[d];
    return histogram;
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
    return std::string(info.param.family) + "_" + std::to_string(info.param.n);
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
// vertices, 119 chains of 8 and one of 4.
INSTANTIATE_TEST_SUITE_P(
    Families, FamilyShape,
    testing::Values(Shape{"random", 1000, 1000, 3000, {}}, Shape{"simple", 1000, 1000, 5000, {}},
                    Shape{"grid", 1000, 961, 1860, {{2, 4}, {3, 116}, {4, 841}}},
                    Shape{"grid", 1, 1, 0, {{0, 1}}}, Shape{"cubic", 1001, 1000, 1500, {{3, 1000}}},
                    Shape{"pentagons", 1003, 1000, 1199, {{2, 602}, {3, 398}}},
                    Shape{"strips", 1000, 1000, 1997, {{2, 2}, {3, 2}, {4, 996}}},
                    Shape{"path", 1000, 1000, 999, {{1, 2}, {2, 998}}},
                    Shape{"hub", 1000, 1000, 1902, {{1, 120}, {2, 836}, {43, 43}, {163, 1}}}),
    shapeName);

class EveryFamily : public testing::TestWithParam<std::string_view> {};

TEST_P(EveryFamily, IsTheSameGraphForTheSameSeedAndAnotherForAnother) {
    const EdgeList first = makeFamilyGraph(GetParam(), 500, kSeed);
    const EdgeList again = makeFamilyGraph(GetParam(), 500, kSeed);
    const EdgeList other = makeFamilyGraph(GetParam(), 500, kSeed + 1);
    EXPECT_EQ(grfText(first), grfText(again));
    EXPECT_NE(grfText(first), grfText(other));
}

INSTANTIATE_TEST_SUITE_P(Families, EveryFamily, testing::ValuesIn(familyNames()),
                         [](const testing::TestParamInfo<std::string_view>& info) {
                             return std::string(info.param);
                         });

// Only random allows loops and parallel edges.
TEST(SimpleFamilies, HaveNoLoopsAndNoParallelEdges) {
    for (std::string_view family : familyNames()) {
        if (family == "random") continue;
        EXPECT_TRUE(isSimple(makeFamilyGraph(family, 2000, kSeed))) << family;
    }
}

// Shuffling the labels must keep the structure: one piece each.
TEST(StructuredFamilies, StayConnectedAfterTheShuffle) {
    for (const char* family : {"grid", "pentagons", "strips", "path", "hub"}) {
        EXPECT_EQ(componentCount(makeFamilyGraph(family, 1000, kSeed)), 1u) << family;
    }
}

TEST(FamilyErrors, RejectUnknownFamiliesAndSizesTooSmall) {
    const std::vector<std::pair<const char*, std::uint32_t>> cases = {
        {"nosuch", 1000}, {"random", 0}, {"simple", 10}, {"cubic", 3}, {"pentagons", 4}};
    for (const auto& [family, n] : cases) {
        EXPECT_THROW(makeFamilyGraph(family, n, kSeed), std::invalid_argument) << family << " " << n;
    }
}

TEST(GrfText, WritesTheHeaderThenOneBasedEdgeLines) {
    const EdgeList graph{3, {{0, 1}, {2, 1}, {2, 2}}};
    EXPECT_EQ(grfText(graph), "p 3 3\na 1 2\na 3 2\na 3 3\n");
}

}  // namespace
}  // namespace kelpor::bench
