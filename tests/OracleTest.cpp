// The engine against an independent maximum matching on seeded random
// graphs of several shapes. KELPOR_ORACLE_GRAPHS sets how many graphs each
// shape gets (the long mode runs a million in all).
#include <cstdlib>
#include <ostream>
#include <random>

#include <gtest/gtest.h>

#include "cli/Checker.h"
#include "engine/Engine.h"
#include "tests/support/TestGraphs.h"

namespace kelpor::testing {
namespace {

std::uint64_t graphsPerShape(std::uint64_t fallback) {
    const char* text = std::getenv("KELPOR_ORACLE_GRAPHS");
    if (text == nullptr) return fallback;
    return std::strtoull(text, nullptr, 10) / std::size(kAllShapes) + 1;
}

struct ShapeCase {
    Shape shape;
    std::uint32_t maxVertices;
};

void PrintTo(const ShapeCase& c, std::ostream* os) { *os << shapeName(c.shape) << ", up to " << c.maxVertices; }

class OracleTest : public ::testing::TestWithParam<ShapeCase> {};

// One graph: the size must equal the oracle's, the flags must form a
// matching that the independent checker accepts, and a second run must
// change nothing.
::testing::AssertionResult matchesOracle(const EdgeList& list, std::uint64_t seed) {
    OwnedGraph graph = graphFromEdges(list);
    computeMaximumMatching(graph.get());
    auto failure = [&](const std::string& rule) {
        return ::testing::AssertionFailure() << rule << " (seed " << seed << ", " << list.vertexCount
                                             << " vertices)\n" << list.toFileText();
    };
    if (std::string broken = matchingViolation(graph.get()); !broken.empty()) return failure(broken);
    const CheckResult checked = checkSolution(edgeListOf(graph.get()), certifiedSolution(graph.get()));
    if (!checked.ok) return failure("the checker rejects the matching or its barrier: " + checked.message);
    const std::size_t expected = oracleMatchingSize(list);
    const std::size_t found = matchingSize(graph.get());
    if (found != expected) {
        return failure("matching of " + std::to_string(found) + " edges where " + std::to_string(expected) +
                       " are possible");
    }
    const auto before = matchedFlags(graph.get());
    computeMaximumMatching(graph.get());
    if (matchedFlags(graph.get()) != before) return failure("a second run changed the matching");
    return ::testing::AssertionSuccess();
}

TEST_P(OracleTest, SizeEqualsEdmondsOnSeededGraphs) {
    const ShapeCase c = GetParam();
    const std::uint64_t count = graphsPerShape(600);
    for (std::uint64_t k = 0; k < count; ++k) {
        const std::uint64_t seed = (static_cast<std::uint64_t>(c.shape) << 40) + k;
        std::mt19937_64 random(seed);
        // Mostly small graphs, where odd structure is dense; some large ones.
        const std::uint32_t limit = k % 10 == 9 ? c.maxVertices : std::min<std::uint32_t>(c.maxVertices, 40);
        const EdgeList list = randomGraph(c.shape, limit, random);
        ASSERT_TRUE(matchesOracle(list, seed)) << shapeName(c.shape);
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, OracleTest,
                         ::testing::Values(ShapeCase{Shape::SparseMulti, 300}, ShapeCase{Shape::DenseSimple, 80},
                                           ShapeCase{Shape::OddCycleChain, 300}, ShapeCase{Shape::TreePlus, 300},
                                           ShapeCase{Shape::Triangles, 200}, ShapeCase{Shape::Grid, 300},
                                           ShapeCase{Shape::Paths, 300}, ShapeCase{Shape::TriangleStrip, 300},
                                           ShapeCase{Shape::NestedBlossoms, 300}, ShapeCase{Shape::Hubs, 300},
                                           ShapeCase{Shape::Scattered, 2000}),
                         [](const auto& info) { return std::string(shapeTestName(info.param.shape)); });

}  // namespace
}  // namespace kelpor::testing
