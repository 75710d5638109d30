// How runs and phases end: the final matchings of the small example graphs,
// each checked against the oracle, and the level at which a last phase stops.
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/engine/PhaseDriving.h"
#include "tests/support/TestGraphs.h"
#include "tests/support/TestEngine.h"

namespace kelpor::testing {
namespace {

struct FinalCase {
    const char* name;
    const char* file;  // under examples/, or none
    const char* text;  // used when there is no file
    Matching matching;
};

void PrintTo(const FinalCase& c, std::ostream* out) { *out << c.name; }

std::string fixtureText(const FinalCase& c) {
    if (c.file == nullptr) return c.text;
    std::ifstream in(std::string("examples/") + c.file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class FinalMatching : public ::testing::TestWithParam<FinalCase> {};

TEST_P(FinalMatching, IsValidMaximumAndTheExpectedOne) {
    const FinalCase& c = GetParam();
    const std::string text = fixtureText(c);
    ASSERT_FALSE(text.empty()) << "fixture " << c.name << " is missing";
    OwnedGraph graph = graphFromText(text);
    engine().computeMaximumMatching(graph.get());
    SCOPED_TRACE(text);
    EXPECT_EQ(matchingViolation(graph.get()), "");
    EXPECT_EQ(matchingSize(graph.get()), oracleMatchingSize(edgeListOf(graph.get()))) << "matching is not maximum";
    EXPECT_EQ(matchedEdges(graph.get()), c.matching);
    EXPECT_FALSE(engine().phaseAugmented) << "a run ends with a phase that found no augmenting path";
}

INSTANTIATE_TEST_SUITE_P(
    SmallGraphs, FinalMatching,
    ::testing::Values(FinalCase{"OneEdge", nullptr, "p 2 1\na 1 2\n", {{0, 1}}},
                      FinalCase{"IsolatedVertex", nullptr, "p 3 1\na 1 2\n", {{0, 1}}},
                      FinalCase{"PathOfThree", "path-of-three.grf", nullptr, {{1, 2}}},
                      FinalCase{"SelfLoop", "self-loop.grf", nullptr, {}},
                      FinalCase{"ParallelEdges", "parallel-edges.grf", nullptr, {{1, 2}}},
                      FinalCase{"Triangle", "triangle.grf", nullptr, {{1, 2}}},
                      FinalCase{"FiveCycle", "five-cycle.grf", nullptr, {{1, 2}, {3, 4}}},
                      FinalCase{"TwoPentagons", "two-pentagons.grf", nullptr, {{0, 4}, {1, 6}, {2, 3}, {5, 9}, {7, 8}}},
                      FinalCase{"BloomInBloom", "bloom-in-bloom.grf", nullptr, {{0, 3}, {1, 4}, {2, 7}, {5, 6}}},
                      FinalCase{"DcvTakenBack", nullptr, "p 4 4\na 1 2\na 4 2\na 4 1\na 3 2\n", {{0, 3}, {1, 2}}},
                      FinalCase{"AnomalyBridge", nullptr, "p 5 6\na 2 3\na 1 5\na 3 5\na 2 1\na 2 4\na 4 1\n",
                                {{0, 4}, {1, 3}}},
                      FinalCase{"SecondEndInABloom", nullptr, "p 5 6\na 4 1\na 1 2\na 5 3\na 2 5\na 3 4\na 2 4\n",
                                {{0, 3}, {2, 4}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The last phase of these runs works every level up to vertexCount - 1 and
// stops because there is no bucket for the next one.
TEST(LastPhase, PathOfThreeStopsWhenTheLevelReachesVertexCount) {
    OwnedGraph graph = graphFromText("p 3 2\na 1 2\na 2 3\n");
    runOnePhase(graph.get());
    runOnePhase(graph.get());
    EXPECT_EQ(engine().searchLevel, 3u);
    EXPECT_FALSE(engine().phaseAugmented);
    EXPECT_EQ(matchedEdges(graph.get()), (Matching{{1, 2}}));
}

TEST(LastPhase, SelfLoopStopsAfterLevelZero) {
    OwnedGraph graph = graphFromText("p 1 1\na 1 1\n");
    runOnePhase(graph.get());
    EXPECT_EQ(engine().searchLevel, 1u);
    EXPECT_FALSE(engine().phaseAugmented);
}

// The bloom formed at level 2 queues its members at level 4 and nothing at
// level 3: the phase must go on to level 4 and take both items.
TEST(LastPhase, FiveCycleGoesOnPastTheEmptyLevelThree) {
    OwnedGraph graph = graphFromText("p 5 5\na 2 3\na 1 3\na 4 5\na 1 5\na 2 4\n");
    runOnePhase(graph.get());
    runOnePhase(graph.get());
    EXPECT_EQ(engine().searchLevel, 5u);
    EXPECT_FALSE(engine().phaseAugmented);
    EXPECT_EQ(bucketItems(graph.get(), 4), Items{}) << "the members' items at level 4 must be taken";
    EXPECT_EQ(bucketItems(graph.get(), 2), (Items{bridgeItem(2, 0), bridgeItem(4, 0)}))
        << "their bridges to vertex 0 lie below level 4 and stay queued";
    EXPECT_EQ(matchedEdges(graph.get()), (Matching{{1, 2}, {3, 4}}));
}

}  // namespace
}  // namespace kelpor::testing
