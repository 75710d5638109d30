// Engines are objects: two of them never see each other's state, and one
// may go on from graph to graph, as the desktop's does.
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "tests/engine/PhaseDriving.h"
#include "tests/support/TestGraphs.h"

namespace kelpor::testing {
namespace {

struct Outcome {
    Matching matched;
    std::vector<std::uint32_t> barrier;
    std::uint32_t bloomCounter;
    std::uint64_t phases;
    std::uint64_t blooms;
    std::uint64_t augmentations;

    bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& o, std::ostream* out) {
    *out << o.matched.size() << " matched, barrier of " << o.barrier.size() << ", counter " << o.bloomCounter << ", "
         << o.phases << " phases, " << o.blooms << " blooms, " << o.augmentations << " augmentations";
}

Outcome outcomeOf(const MatchingEngine& engine, const GraphData* graph, const RunStats& stats) {
    return {matchedEdges(graph), barrierVertices(graph), engine.bloomCounter, stats.phases, stats.blooms,
            stats.augmentations};
}

Outcome aloneOutcome(const EdgeList& list) {
    OwnedGraph graph = graphFromEdges(list);
    MatchingEngine engine;
    EXPECT_TRUE(engine.computeMaximumMatching(graph.get(), [](const RunStats&) { return true; }));
    return outcomeOf(engine, graph.get(), engine.lastRunStats());
}

// Graphs that form blooms in most phases.
EdgeList bloomyGraph(std::uint64_t seed) {
    std::mt19937_64 random(seed);
    return randomGraph(seed % 2 == 0 ? Shape::NestedBlossoms : Shape::Triangles, 120, random);
}

// One engine's phases run between the other's, each one phase at a time.
TEST(EngineObjects, PhasesOfTwoEnginesInterleavedMatchEachRunAlone) {
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        const EdgeList firstList = bloomyGraph(seed);
        const EdgeList secondList = bloomyGraph(seed + 1000);
        OwnedGraph first = graphFromEdges(firstList);
        OwnedGraph second = graphFromEdges(secondList);
        MatchingEngine outer;
        MatchingEngine inner;
        bool innerDone = false;
        const auto innerPhase = [&](const RunStats&) {
            if (!innerDone) {
                innerDone = inner.computeMaximumMatching(
                    second.get(), [phases = 0](const RunStats&) mutable { return phases++ == 0; });
            }
            return true;
        };
        ASSERT_TRUE(outer.computeMaximumMatching(first.get(), innerPhase));
        while (!innerDone) innerPhase(RunStats{});
        EXPECT_EQ(outcomeOf(outer, first.get(), outer.lastRunStats()), aloneOutcome(firstList))
            << "seed " << seed << "\n" << firstList.toFileText();
        const Outcome secondAlone = aloneOutcome(secondList);
        EXPECT_EQ(inner.bloomCounter, secondAlone.bloomCounter) << "seed " << seed;
        EXPECT_EQ(matchedEdges(second.get()), secondAlone.matched)
            << "seed " << seed << "\n" << secondList.toFileText();
    }
}

// The engine keeps nothing of a graph it has finished with, even when the
// next graph has as many vertices and lies where the first one lay.
TEST(EngineObjects, OneEngineGoesOnFromGraphToGraph) {
    MatchingEngine engine;
    std::uint32_t blooms = 0;
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        const EdgeList list = bloomyGraph(seed);
        const Outcome alone = aloneOutcome(list);
        OwnedGraph graph = graphFromEdges(list);
        engine.computeMaximumMatching(graph.get());
        blooms += alone.bloomCounter;
        EXPECT_EQ(matchedEdges(graph.get()), alone.matched) << "seed " << seed << "\n" << list.toFileText();
        EXPECT_EQ(barrierVertices(graph.get()), alone.barrier) << "seed " << seed;
        EXPECT_EQ(engine.bloomCounter, blooms) << "bloom numbers go on counting, seed " << seed;
    }
    EXPECT_GT(blooms, 40u) << "the graphs form blooms";
}

}  // namespace
}  // namespace kelpor::testing
