// A run that starts from a maximum matching finds no augmenting path in its
// first phase and stops there, whatever blooms it forms on the way, and a
// run after it does the same.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/EngineSteps.h"
#include "tests/support/TestGraphs.h"
#include "tests/support/TestEngine.h"

namespace kelpor::testing {
namespace {

// The graph text numbers vertices from 1 while the pairs count from 0, so {1, 2} on the triangle
// selects its line "a 2 3" and leaves vertex 1 free.
struct MaximumCase {
    // Becomes the suffix of the generated test name, so it must be unique in the suite and hold
    // only characters GoogleTest accepts there.
    const char* name;
    const char* text;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> matched;  // 0-based, a maximum matching
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// MaximumCase; without it a failure would print the raw bytes of the struct.
void PrintTo(const MaximumCase& c, std::ostream* os) { *os << c.name; }

class AlreadyMaximumTest : public ::testing::TestWithParam<MaximumCase> {};

TEST_P(AlreadyMaximumTest, OnePhaseAndNoFlagChanges) {
    const MaximumCase& c = GetParam();
    OwnedGraph graph = graphFromText(c.text);
    matchByHand(graph.get(), c.matched);
    // Validity is checked before size, because a matching that reaches the oracle's size is
    // maximum only if it is a matching at all. Either failure ends the test, as the later
    // expectations would then mean nothing.
    ASSERT_EQ(matchingViolation(graph.get()), "") << "fixture";
    ASSERT_EQ(c.matched.size(), oracleMatchingSize(edgeListOf(graph.get()))) << "fixture: the matching is not maximum";
    const auto before = matchedFlags(graph.get());

    // The phase is driven step by step so that phaseAugmented can be read before a full run
    // follows.
    engine().clearAugmentFlags();
    engine().resetSearchState(graph.get());
    engine().runPhase(graph.get());
    EXPECT_FALSE(engine().phaseAugmented) << "the first phase found an augmenting path in a maximum matching";
    // Comparing flags instead of sizes also catches a swap to another matching of equal size, such
    // as {0, 1} for {1, 2} on the triangle.
    EXPECT_EQ(matchedFlags(graph.get()), before) << "the first phase changed the matching";

    engine().computeMaximumMatching(graph.get());
    EXPECT_EQ(matchedFlags(graph.get()), before) << "a run changed a maximum matching";
    engine().computeMaximumMatching(graph.get());
    EXPECT_EQ(matchedFlags(graph.get()), before) << "a second run changed the matching";
}

constexpr const char* kTriangle = "p 3 3\na 1 2\na 2 3\na 3 1\n";
// The edge lines are out of cycle order: the cycle runs 1, 3, 2, 4, 5 and back to 1.
constexpr const char* kFiveCycle = "p 5 5\na 2 3\na 1 3\na 4 5\na 1 5\na 2 4\n";
constexpr const char* kBowtie = "p 5 6\na 1 2\na 2 3\na 3 1\na 3 4\na 4 5\na 5 3\n";
// The second row holds the spokes, which join vertex i to i + 5 and form a perfect matching by
// themselves.
constexpr const char* kPetersen =
    "p 10 15\na 1 2\na 2 3\na 3 4\na 4 5\na 5 1\na 6 8\na 8 10\na 10 7\na 7 9\na 9 6\n"
    "a 1 6\na 2 7\na 3 8\na 4 9\na 5 10\n";

// The cases cover both ways to be maximum: perfect matchings, as in BloomInBloom with 4 pairs on 8
// vertices, and ones that leave vertices free, as in Star, where each edge needs the centre.
INSTANTIATE_TEST_SUITE_P(
    Graphs, AlreadyMaximumTest,
    ::testing::Values(
        MaximumCase{"SelfLoop", "p 1 1\na 1 1\n", {}},
        MaximumCase{"IsolatedVertexBesideAnEdge", "p 3 1\na 1 2\n", {{0, 1}}},
        MaximumCase{"PathOfThree", "p 3 2\na 1 2\na 2 3\n", {{1, 2}}},
        MaximumCase{"PathOfFourByItsEnds", "p 4 3\na 1 2\na 2 3\na 3 4\n", {{0, 1}, {2, 3}}},
        MaximumCase{"Star", "p 5 4\na 1 2\na 1 3\na 1 4\na 1 5\n", {{0, 3}}},
        MaximumCase{"ParallelEdges", "p 3 3\na 2 3\na 1 2\na 1 2\n", {{0, 1}}},
        MaximumCase{"TriangleFreeAtOne", kTriangle, {{1, 2}}},
        MaximumCase{"TriangleFreeAtThree", kTriangle, {{0, 1}}},
        MaximumCase{"FiveCycleFreeAtOne", kFiveCycle, {{1, 2}, {3, 4}}},
        MaximumCase{"FiveCycleFreeAtFive", kFiveCycle, {{0, 2}, {1, 3}}},
        MaximumCase{"BowtieFreeAtCentre", kBowtie, {{0, 1}, {3, 4}}},
        MaximumCase{"BowtieFreeAtARim", kBowtie, {{0, 2}, {3, 4}}},
        MaximumCase{"CompleteGraphOnFour", "p 4 6\na 1 2\na 1 3\na 1 4\na 2 3\na 2 4\na 3 4\n", {{0, 2}, {1, 3}}},
        MaximumCase{"BloomInBloom", "p 8 9\na 6 8\na 6 3\na 3 5\na 6 7\na 8 3\na 4 2\na 2 5\na 4 1\na 7 5\n",
                    {{0, 3}, {1, 4}, {2, 7}, {5, 6}}},
        MaximumCase{"TwoPentagons",
                    "p 10 11\na 1 2\na 2 3\na 3 4\na 4 5\na 5 1\na 6 7\na 7 8\na 8 9\na 9 10\na 10 6\na 2 7\n",
                    {{1, 6}, {2, 3}, {4, 0}, {7, 8}, {9, 5}}},
        MaximumCase{"PetersenBySpokes", kPetersen, {{0, 5}, {1, 6}, {2, 7}, {3, 8}, {4, 9}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelpor::testing
