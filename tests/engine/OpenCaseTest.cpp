// States the engine's own searches never produce, set up by hand: a half of
// an augmenting path that cannot be traced, a bloom without its record, a
// flip between vertices that are not adjacent, a right side with no DCV to
// take over. Debug builds stop at the broken assumption; release builds
// leave the matching as it was and keep no block.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/EngineSteps.h"
#include "graph/Storage.h"
#include "tests/support/TestGraphs.h"
#include "tests/support/TestEngine.h"

namespace kelpor::testing {
namespace {

#ifdef NDEBUG
constexpr bool kAssertsFire = false;
#else
constexpr bool kAssertsFire = true;
#endif

// A graph with a matching and a fresh search state.
OwnedGraph prepared(const std::string& text, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& matched) {
    OwnedGraph graph = graphFromText(text);
    matchByHand(graph.get(), matched);
    engine().searchLevel = 0;
    engine().resetSearchState(graph.get());
    return graph;
}

// v reached from `from` as the level search records it.
void reach(GraphData* graph, std::uint32_t v, std::uint32_t from) {
    HalfEdge* h = graph->vertices[v].edges;
    while (h != nullptr && static_cast<std::uint32_t>(h->target) != from) h = h->next;
    ASSERT_NE(h, nullptr) << "fixture: " << v << "-" << from << " is not an edge";
    pushPredecessor(graph->vertices[v], h);
    pushSuccessor(graph->vertices[from], h->twin);
    ++graph->vertices[v].predCount;
}

void setLevel(GraphData* graph, std::uint32_t v, std::uint32_t level) {
    (level % 2 == 0 ? graph->vertices[v].evenLevel : graph->vertices[v].oddLevel) = level;
}

std::size_t queuedItems(const GraphData* graph) {
    std::size_t count = 0;
    for (std::uint32_t level = 0; level < graph->vertexCount; ++level) {
        for (const SearchItem* item = graph->buckets[level]; item != nullptr; item = item->next) ++count;
    }
    return count;
}

// --- findPath with no path --------------------------------------------------

// findPath may answer "no path" in every build; it must keep no node.
struct NoPathCase {
    const char* name;
    const char* text;
    std::vector<std::uint32_t> levels;             // per vertex
    std::vector<std::pair<std::uint32_t, std::uint32_t>> reached;  // (v, predecessor)
    std::vector<std::pair<std::uint32_t, std::uint32_t>> blooms;   // (member, bud)
    std::int32_t high;
    std::int32_t low;
};

void PrintTo(const NoPathCase& c, std::ostream* os) { *os << c.name; }

class FindPathWithoutPathTest : public ::testing::TestWithParam<NoPathCase> {};

TEST_P(FindPathWithoutPathTest, GivesNoPathAndKeepsNoNode) {
    const NoPathCase& c = GetParam();
    OwnedGraph graph = prepared(c.text, {});
    for (std::uint32_t v = 0; v < c.levels.size(); ++v) setLevel(graph.get(), v, c.levels[v]);
    for (auto [v, from] : c.reached) reach(graph.get(), v, from);
    // A number no record carries: only blooms opened at an even level are used.
    const std::int32_t bloom = static_cast<std::int32_t>(engine().bloomCounter + 1);
    for (auto [member, bud] : c.blooms) {
        graph->vertices[member].bloom = bloom;
        graph->vertices[member].bud = static_cast<std::int32_t>(bud);
    }
    const std::int64_t liveBefore = liveBlockCount();
    const Path path = engine().findPath(graph.get(), c.high, c.low, 0, kNoSide);
    EXPECT_EQ(path.head, nullptr) << "a path was found where none exists";
    EXPECT_EQ(liveBlockCount(), liveBefore) << "nodes of the abandoned path were kept";
}

INSTANTIATE_TEST_SUITE_P(
    OpenCases, FindPathWithoutPathTest,
    ::testing::Values(
        NoPathCase{"HighHasNoPredecessor", "p 2 1\na 1 2\n", {0, 1}, {}, {}, 1, 0},
        // 2 -> 1, which is foreign; its bud 3 is neither low nor goes anywhere.
        NoPathCase{"DeadEndBehindForeignVertex", "p 4 2\na 3 2\na 2 4\n", {0, 2, 3, 1}, {{2, 1}, {1, 3}}, {{1, 3}}, 2,
                   0},
        // 2 -> 1 -> jump to the bud 0 = low, but inside the bloom 1 only
        // leads to 3, a dead end: the opening fails after the descent succeeded.
        NoPathCase{"BloomInteriorHasNoPath", "p 4 2\na 3 2\na 2 4\n", {0, 2, 3, 1}, {{2, 1}, {1, 3}}, {{1, 0}}, 2, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// --- augmentation items whose path is broken ----------------------------------

// The path a-b-c-d (0..3) with b-c matched and the item (b, a, c, d): the
// left side went b, a and the right side c, d.
struct BrokenItemCase {
    const char* name;
    bool leftReached;   // b has its predecessor a
    bool rightReached;  // c has its predecessor d
    std::int32_t third;
    std::uint32_t fourth;
    const char* assertion;  // none: the item is sound
};

void PrintTo(const BrokenItemCase& c, std::ostream* os) { *os << c.name; }

class BrokenAugmentationTest : public ::testing::TestWithParam<BrokenItemCase> {};

// Advances the item as the phase loop does; returns the visits made.
int advanceToTheEnd(GraphData* graph, SearchItem* item) {
    int visits = 1;
    while (engine().advanceAugmentation(graph, item)) {
        if (engine().takeItem(graph) != item) return -1;
        ++visits;
    }
    return visits;
}

TEST_P(BrokenAugmentationTest, LeavesTheMatchingAsItWasOrAugments) {
    const BrokenItemCase& c = GetParam();
    OwnedGraph graph = prepared("p 4 3\na 1 2\na 2 3\na 3 4\n", {{1, 2}});
    GraphData* g = graph.get();
    setLevel(g, 0, 0);
    setLevel(g, 1, 1);
    setLevel(g, 2, 1);
    setLevel(g, 3, 0);
    if (c.leftReached) reach(g, 1, 0);
    if (c.rightReached) reach(g, 2, 3);
    g->vertices[0].mark = g->vertices[1].mark = kLeft;
    g->vertices[2].mark = g->vertices[3].mark = kRight;
    const auto before = matchedFlags(g);
    const std::int64_t liveBefore = liveBlockCount();
    SearchItem* item = engine().newItem(g, kAugmentationItem, 1, 0);
    item->third = c.third;
    item->fourth = c.fourth;

    if (c.assertion == nullptr) {
        EXPECT_EQ(advanceToTheEnd(g, item), 3);
        releaseBlock(*g->arena, item);
        EXPECT_EQ(matchedEdges(g), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 1}, {2, 3}}));
        for (std::uint32_t v = 0; v < 4; ++v) EXPECT_TRUE(g->vertices[v].erased) << "vertex " << v << " not erased";
    } else if (kAssertsFire) {
        EXPECT_DEATH(advanceToTheEnd(g, item), c.assertion);
        releaseBlock(*g->arena, item);
    } else {
        EXPECT_GT(advanceToTheEnd(g, item), 0) << "the item was left in its bucket";
        releaseBlock(*g->arena, item);
        EXPECT_EQ(matchedFlags(g), before) << "a broken augmentation changed the matching";
        EXPECT_EQ(queuedItems(g), 0u);
    }
    EXPECT_EQ(matchingViolation(g), "");
    EXPECT_EQ(liveBlockCount(), liveBefore) << "paths of the broken augmentation were kept";
}

INSTANTIATE_TEST_SUITE_P(
    OpenCases, BrokenAugmentationTest,
    ::testing::Values(BrokenItemCase{"Sound", true, true, 2, 3, nullptr},
                      BrokenItemCase{"LeftHalfHasNoPath", false, true, 2, 3, "augmenting half is traced"},
                      // The left half a-b is flipped before the right half fails.
                      BrokenItemCase{"RightHalfHasNoPath", true, false, 2, 3, "augmenting half is traced"},
                      // Both halves trace; b and d are not adjacent.
                      BrokenItemCase{"BridgeEndsNotAdjacent", true, true, 3, 3, "flipped vertices are adjacent"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- single operations ------------------------------------------------------------

TEST(OpenCases, FlipEdgeBetweenVerticesThatAreNotAdjacent) {
    OwnedGraph graph = prepared("p 3 2\na 1 2\na 2 3\n", {{0, 1}});
    const auto before = matchedFlags(graph.get());
    if (kAssertsFire) {
        EXPECT_DEATH(engine().flipEdge(graph.get(), 0, 2), "flipped vertices are adjacent");
        return;
    }
    EXPECT_FALSE(engine().flipEdge(graph.get(), 0, 2));
    EXPECT_EQ(matchedFlags(graph.get()), before) << "a flip of no edge changed the matching";
}

TEST(OpenCases, OpeningABloomThatHasNoRecord) {
    // 1 lies at an odd level in a bloom with bud 0 whose number no record carries.
    OwnedGraph graph = prepared("p 2 1\na 1 2\n", {});
    setLevel(graph.get(), 0, 0);
    setLevel(graph.get(), 1, 1);
    reach(graph.get(), 1, 0);
    graph->vertices[1].bloom = static_cast<std::int32_t>(engine().bloomCounter + 1);
    graph->vertices[1].bud = 0;
    const std::int64_t liveBefore = liveBlockCount();
    if (kAssertsFire) {
        EXPECT_DEATH(engine().openBloom(graph.get(), 1), "bloom has a record");
        return;
    }
    EXPECT_EQ(engine().openBloom(graph.get(), 1).head, nullptr) << "a bloom without its bridge was opened";
    EXPECT_EQ(liveBlockCount(), liveBefore);
}

TEST(OpenCases, RightSideWithNoDcvToTakeOver) {
    // Bridge (0, 1): 0 is free, 1 is matched to 2 and has no predecessor, so
    // the right side is back at its barrier before it has met the left side.
    OwnedGraph graph = prepared("p 3 1\na 2 3\n", {{1, 2}});
    setLevel(graph.get(), 0, 0);
    setLevel(graph.get(), 1, 1);
    const std::uint32_t bloomsBefore = engine().bloomCounter;
    const std::int64_t liveBefore = liveBlockCount();
    engine().clearAugmentFlags();
    if (kAssertsFire) {
        EXPECT_DEATH(engine().processBridge(graph.get(), 0, 1), "right side takes over a recorded DCV");
        return;
    }
    engine().processBridge(graph.get(), 0, 1);
    EXPECT_EQ(engine().bloomCounter, bloomsBefore) << "a bloom was formed without a DCV";
    EXPECT_EQ(queuedItems(graph.get()), 0u) << "the abandoned search queued an item";
    EXPECT_EQ(engine().levelAugmented, 0) << "the abandoned search reported an augmenting path";
    EXPECT_EQ(liveBlockCount(), liveBefore) << "the support list was kept";
}

TEST(OpenCases, ItemBeyondTheLastBucket) {
    // There is no bucket for level vertexCount.
    OwnedGraph graph = prepared("p 2 1\na 1 2\n", {});
    SearchItem* item = engine().newItem(graph.get(), kVertexItem, 0, 0);
    const std::int64_t liveBefore = liveBlockCount();
    if (kAssertsFire) {
        EXPECT_DEATH(engine().pushItem(graph.get(), 2, item), "item level below vertexCount");
        releaseBlock(*graph->arena, item);
        return;
    }
    engine().pushItem(graph.get(), 2, item);
    EXPECT_EQ(queuedItems(graph.get()), 0u);
    EXPECT_EQ(liveBlockCount(), liveBefore - 1) << "the item that fits no bucket is released";
}

TEST(OpenCases, OddStepAtAVertexWithoutMate) {
    // 1 was given an odd level although it is free.
    OwnedGraph graph = prepared("p 2 1\na 1 2\n", {});
    setLevel(graph.get(), 0, 0);
    setLevel(graph.get(), 1, 1);
    engine().searchLevel = 1;
    if (kAssertsFire) {
        EXPECT_DEATH(engine().oddStep(graph.get(), 1), "odd-level vertex has a mate");
        return;
    }
    engine().oddStep(graph.get(), 1);
    EXPECT_EQ(queuedItems(graph.get()), 0u);
    EXPECT_EQ(graph->vertices[0].evenLevel, 0u) << "nothing changed";
}

}  // namespace
}  // namespace kelpor::testing
