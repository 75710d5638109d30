// The phase loop and the even and odd steps: item order, levels and the
// predecessor, successor and anomaly relations they record.
#include <string>

#include <gtest/gtest.h>

#include "tests/engine/PhaseDriving.h"
#include "tests/support/TestGraphs.h"
#include "tests/support/TestEngine.h"

namespace kelpor::testing {
namespace {

// Takes the item on top of the current level's bucket and dispatches it, so a test can stop
// between two items, which workLevel does not allow. The caller must have set searchLevel and
// seeded the level. An empty bucket fails the test, but the fatal assertion returns only from this
// helper; the test body carries on after the call.
void takeAndHandle(GraphData* graph) {
    SearchItem* item = engine().takeItem(graph);
    ASSERT_NE(item, nullptr) << "bucket " << engine().searchLevel << " is empty";
    engine().dispatchItem(graph, item);
}

// The graph text numbers vertices from 1, the expectations from 0, so the line "a 1 2" is the edge
// {0, 1}. With both ends matched by hand there is nothing to seed, and both vertices must keep U
// for their even and odd levels.
TEST(PhaseLoop, PhaseWithoutFreeVertexQueuesNothing) {
    OwnedGraph graph = graphFromText("p 2 1\na 1 2\n");
    matchByHand(graph.get(), {{0, 1}});
    runOnePhase(graph.get());
    EXPECT_FALSE(engine().phaseAugmented) << "a phase without free vertices cannot augment";
    EXPECT_EQ(bucketItems(graph.get(), 0), Items{});
    EXPECT_EQ(levelsOf(graph.get()), (Levels{{U, U}, {U, U}}));
    engine().computeMaximumMatching(graph.get());
    EXPECT_EQ(matchedEdges(graph.get()), (Matching{{0, 1}}));
}

// Items go on top of a bucket and come off the top. Handling vertex 1 finds vertex 0 also at even
// level 0, so the bridge (1, 0) lands above the waiting vertex 0 and is worked first.
TEST(PhaseLoop, BridgeQueuedByAStepIsTakenBeforeTheNextVertex) {
    OwnedGraph graph = graphFromText("p 2 1\na 1 2\n");
    beginPhase(graph.get());
    engine().searchLevel = 0;
    engine().seedFreeVertices(graph.get());
    EXPECT_EQ(bucketItems(graph.get(), 0), (Items{vertexItem(1), vertexItem(0)})) << "highest free vertex first";
    takeAndHandle(graph.get());
    EXPECT_EQ(bucketItems(graph.get(), 0), (Items{bridgeItem(1, 0), vertexItem(0)}));
    engine().workLevel(graph.get());
    EXPECT_EQ(matchingSize(graph.get()), 1u);
    EXPECT_TRUE(engine().levelAugmented);
}

// Many free vertices: level 0 still takes them in descending index order,
// and an item queued at level 0 comes out before the next of them, however
// the seeds wait for their items.
TEST(PhaseLoop, LevelZeroTakesManySeedsInDescendingOrder) {
    // The only edge is a self-loop, so all 20000 vertices are free. Items are taken but not
    // dispatched, which leaves the bucket holding just the seeds and what the loop pushes itself.
    constexpr std::uint32_t kVertices = 20000;
    OwnedGraph graph = graphFromText("p " + std::to_string(kVertices) + " 1\na 1 1\n");
    beginPhase(graph.get());
    engine().searchLevel = 0;
    engine().seedFreeVertices(graph.get());
    // Seeding must set the even level of each free vertex at once, even if its item is made later,
    // because a step reads its neighbours' levels before their turn comes.
    for (std::uint32_t v = 0; v < kVertices; ++v) ASSERT_EQ(graph->vertices[v].evenLevel, 0u) << "vertex " << v;
    std::uint32_t expected = kVertices;
    while (SearchItem* item = engine().takeItem(graph.get())) {
        // Bridges here are the ones pushed below. They are handed back without touching the
        // countdown, which follows vertex items only.
        if (item->kind == kBridgeItem) {
            engine().recycleItem(item);
            continue;
        }
        ASSERT_EQ(viewOf(item), vertexItem(expected - 1));
        --expected;
        // Pushes a bridge after the vertices 18000, 15000 and so on down to 0 are taken, seven in
        // all. The last one goes in when no seed is left, so the loop takes one more item before
        // the level is empty.
        if (expected % 3000 == 0) engine().pushItem(graph.get(), 0, engine().newItem(graph.get(), kBridgeItem, expected, 0));
        engine().recycleItem(item);
        // Seeds that have no item yet must still count as items of the level; otherwise the level
        // would end with free vertices untried.
        ASSERT_TRUE(expected == 0 || engine().levelHasItems(graph.get())) << "seeds left: " << expected;
    }
    EXPECT_EQ(expected, 0u) << "every free vertex was taken";
    EXPECT_FALSE(engine().levelHasItems(graph.get()));
    // The loop recycled its items by hand, so the spares this collected are released by hand too.
    engine().releaseSpareItems(graph.get());
}

// A later phase seeds only the vertices still free, in ascending order, as
// a reset over the whole graph would.
TEST(PhaseLoop, LaterPhasesSeedTheVerticesStillFree) {
    OwnedGraph graph = graphFromText("p 6 4\na 1 2\na 2 3\na 4 5\na 5 6\n");
    OwnedGraph whole = graphFromText("p 6 4\na 1 2\na 2 3\na 4 5\na 5 6\n");
    engine().computeMaximumMatching(graph.get());
    // Runs phases up to and including the first that does not augment. That last phase leaves the
    // levels compared below, so both graphs must have stopped after the same kind of phase. Each
    // path of three can match only one edge, so two vertices stay free for it to seed.
    do {
        runOnePhase(whole.get());
    } while (engine().phaseAugmented);
    EXPECT_EQ(matchedEdges(graph.get()), matchedEdges(whole.get()));
    EXPECT_EQ(levelsOf(graph.get()), levelsOf(whole.get())) << "the last phases reached the same levels";
}

TEST(PhaseLoop, OneEdgeIsMatchedInTheFirstOfTwoPhases) {
    OwnedGraph graph = graphFromText("p 2 1\na 1 2\n");
    runOnePhase(graph.get());
    EXPECT_TRUE(engine().phaseAugmented) << "the first phase augments";
    // searchLevel has already moved on when the phase ends: the path is found at level 0 and the
    // counter reads 1.
    EXPECT_EQ(engine().searchLevel, 1u) << "the phase ends after the level that augmented";
    EXPECT_TRUE(graph->vertices[0].erased && graph->vertices[1].erased) << "both ends of the path are erased";
    runOnePhase(graph.get());
    EXPECT_FALSE(engine().phaseAugmented) << "the second phase has no free vertex";
    EXPECT_EQ(matchedEdges(graph.get()), (Matching{{0, 1}}));
}

// p 3 2, a 1 2, a 2 3: vertex 1's list is (2, 0).
TEST(PhaseLoop, PathOfThreeFirstPhaseSkipsErasedVertices) {
    OwnedGraph graph = graphFromText("p 3 2\na 1 2\na 2 3\n");
    beginPhase(graph.get());
    engine().searchLevel = 0;
    engine().seedFreeVertices(graph.get());
    EXPECT_EQ(bucketItems(graph.get(), 0), (Items{vertexItem(2), vertexItem(1), vertexItem(0)}));
    takeAndHandle(graph.get());
    EXPECT_EQ(bucketItems(graph.get(), 0), (Items{bridgeItem(2, 1), vertexItem(1), vertexItem(0)}));
    takeAndHandle(graph.get());
    EXPECT_EQ(bucketItems(graph.get(), 0).front(), augmentationItem(2, 2, 1, 1));
    // An unfinished augmentation returns to the top of its bucket, so it is taken again before
    // vertex 1. It needs three visits, even here where each half is a single vertex.
    for (int visit = 0; visit < 3; ++visit) takeAndHandle(graph.get());
    EXPECT_EQ(matchedEdges(graph.get()), (Matching{{1, 2}}));
    EXPECT_TRUE(graph->vertices[1].erased && graph->vertices[2].erased);

    // evenStep runs for the erased vertex 1 all the same.
    takeAndHandle(graph.get());
    // Of vertex 1's neighbours, 2 yields no bridge, being its mate and erased by now, while 0 is
    // neither and does.
    EXPECT_EQ(bucketItems(graph.get(), 0), (Items{bridgeItem(1, 0), vertexItem(0)}));
    takeAndHandle(graph.get());
    EXPECT_EQ(graph->vertices[0].mark, kNoSide) << "a bridge with an erased end claims nothing";
    EXPECT_EQ(graph->vertices[0].leftParent, 0u) << "a bridge with an erased end writes no parent";
    takeAndHandle(graph.get());
    EXPECT_EQ(graph->vertices[1].oddLevel, U) << "evenStep(0) must skip the erased vertex 1";
    // Both buckets matter: a neighbour already at an even level would show up as a bridge at level
    // 0, a newly reached one as a vertex item at level 1.
    EXPECT_EQ(bucketItems(graph.get(), 0), Items{});
    EXPECT_EQ(bucketItems(graph.get(), 1), Items{});
}

// The first phase matches 1-2 and leaves 0 free, so the second walks 0-1 unmatched, then 1-2
// matched. Levels are pairs of even and odd level: 0 gets even 0, 1 gets odd 1 and 2 gets even 2.
TEST(PhaseLoop, PathOfThreeSecondPhaseLevelsAndRelations) {
    OwnedGraph graph = graphFromText("p 3 2\na 1 2\na 2 3\n");
    runOnePhase(graph.get());
    workLevelsThrough(graph.get(), 2);
    EXPECT_EQ(levelsOf(graph.get()), (Levels{{0, U}, {U, 1}, {2, U}}));
    EXPECT_EQ(predecessorsOf(graph.get(), 1), Targets{0});
    EXPECT_EQ(successorsOf(graph.get(), 0), Targets{1});
    EXPECT_EQ(predecessorsOf(graph.get(), 2), Targets{1}) << "an even vertex's only predecessor is its mate";
    EXPECT_EQ(successorsOf(graph.get(), 1), Targets{2});
    EXPECT_EQ(graph->vertices[1].predCount, 1);
    EXPECT_EQ(graph->vertices[2].predCount, 1);
    EXPECT_EQ(bucketItems(graph.get(), 2), Items{}) << "evenStep(2) meets only its matched half-edge";
}

// Both halves of the loop stand in vertex 0's own list, and each leads to a vertex at even level
// 0, so each queues a bridge. Its two ends coincide, so it can neither augment nor form a bloom.
TEST(PhaseLoop, SelfLoopQueuesTwoBridgesThatAreDropped) {
    OwnedGraph graph = graphFromText("p 1 1\na 1 1\n");
    beginPhase(graph.get());
    engine().searchLevel = 0;
    engine().seedFreeVertices(graph.get());
    takeAndHandle(graph.get());
    EXPECT_EQ(bucketItems(graph.get(), 0), (Items{bridgeItem(0, 0), bridgeItem(0, 0)})) << "one per half of the loop";
    engine().workLevel(graph.get());
    EXPECT_EQ(graph->vertices[0].mark, kNoSide) << "a self-loop bridge claims nothing";
    EXPECT_FALSE(engine().levelAugmented);
    EXPECT_EQ(matchingSize(graph.get()), 0u);
}

// p 3 3, a 2 3, a 1 2, a 1 2: the first phase matches 1-2; in the second,
// vertex 1 is reached from 0 along both parallel edges.
TEST(EvenStep, ParallelEdgesGiveOnePredecessorEach) {
    OwnedGraph graph = graphFromText("p 3 3\na 2 3\na 1 2\na 1 2\n");
    runOnePhase(graph.get());
    ASSERT_EQ(matchedEdges(graph.get()), (Matching{{1, 2}}));
    workLevelsThrough(graph.get(), 0);
    EXPECT_EQ(graph->vertices[1].oddLevel, 1u);
    // predCount counts edges, not distinct neighbours, so two parallel edges from 0 give 2.
    EXPECT_EQ(graph->vertices[1].predCount, 2);
    EXPECT_EQ(predecessorsOf(graph.get(), 1), (Targets{0, 0}));
    EXPECT_EQ(successorsOf(graph.get(), 0), (Targets{1, 1}));
    EXPECT_EQ(bucketItems(graph.get(), 1), (Items{vertexItem(1), vertexItem(1)})) << "queued once per predecessor";
    // Level 1 is worked directly, continuing from the state just checked; workLevelsThrough would
    // start the phase afresh.
    engine().searchLevel = 1;
    engine().workLevel(graph.get());
    EXPECT_EQ(levelsOf(graph.get())[2], std::make_pair(2u, U));
    EXPECT_EQ(bucketItems(graph.get(), 2), Items{vertexItem(2)}) << "the second oddStep(1) must do nothing";
    EXPECT_EQ(predecessorsOf(graph.get(), 2), Targets{1});
}

// p 3 3, a 1 2, a 2 3, a 2 3: the copy of the later line is matched first.
TEST(EvenStep, UnmatchedCopyOfTheMatchedEdgeBecomesAnAnomaly) {
    OwnedGraph graph = graphFromText("p 3 3\na 1 2\na 2 3\na 2 3\n");
    runOnePhase(graph.get());
    // A new half-edge goes to the front of its vertex's list, so the list runs from the last line
    // of the text to the first.
    const HalfEdge* newer = graph->vertices[1].edges;
    const HalfEdge* older = newer->next;
    ASSERT_EQ(newer->target, 2);
    ASSERT_EQ(older->target, 2);
    EXPECT_TRUE(newer->matched) << "the pair added last is matched";
    EXPECT_FALSE(older->matched) << "the older parallel edge stays unmatched";

    workLevelsThrough(graph.get(), 2);
    EXPECT_EQ(levelsOf(graph.get()), (Levels{{0, U}, {U, 1}, {2, U}}));
    EXPECT_EQ(anomaliesOf(graph.get(), 1), Targets{2});
    // Compared by pointer, since both parallel halves have target 2 and the target alone could not
    // tell them apart. evenStep(2) meets vertex 1, already at the lower odd level 1, along the
    // unmatched copy, and the half kept is the one in vertex 1's list.
    EXPECT_EQ(graph->vertices[1].anomalies, older) << "the anomaly is the unmatched copy";
}

// p 3 2 with 1-2 matched by hand: only vertex 0 is free.
TEST(Steps, EvenStepSkipsAnErasedNeighbourButOddStepDoesNot) {
    OwnedGraph graph = graphFromText("p 3 2\na 1 2\na 2 3\n");
    matchByHand(graph.get(), {{1, 2}});
    workLevelsThrough(graph.get(), 0);
    ASSERT_EQ(graph->vertices[1].oddLevel, 1u);
    // Set by hand between the levels: vertex 1 is already reached and queued, and only the step to
    // its mate 2 is still to come.
    graph->vertices[2].erased = 1;
    engine().searchLevel = 1;
    engine().workLevel(graph.get());
    EXPECT_EQ(graph->vertices[2].evenLevel, 2u) << "oddStep must go on to an erased mate";
    EXPECT_EQ(bucketItems(graph.get(), 2), Items{vertexItem(2)});

    beginPhase(graph.get());
    engine().searchLevel = 0;
    engine().seedFreeVertices(graph.get());
    // The flag must be set after beginPhase, since a new phase clears the erased flags, and before
    // workLevel, which handles vertex 0.
    graph->vertices[1].erased = 1;
    engine().workLevel(graph.get());
    EXPECT_EQ(graph->vertices[1].oddLevel, U) << "evenStep must skip an erased neighbour";
    EXPECT_EQ(bucketItems(graph.get(), 1), Items{});
}

// A bridge queued below the level being worked stays in its bucket: in the
// second phase of this graph, vertices of even level 2 queue bridges to the
// free vertex 2 at level 1.
TEST(PhaseLoop, BridgeBelowTheCurrentLevelIsNeverTaken) {
    OwnedGraph graph = graphFromText("p 8 9\na 6 8\na 6 3\na 3 5\na 6 7\na 8 3\na 4 2\na 2 5\na 4 1\na 7 5\n");
    runOnePhase(graph.get());
    runOnePhase(graph.get());
    ASSERT_TRUE(engine().phaseAugmented);
    // A bridge between two even vertices belongs to half the sum of their even levels, here (2 +
    // 0) / 2 = 1. Level 1 is over when level 2 queues them, so they are still there after the
    // phase ends.
    EXPECT_EQ(bucketItems(graph.get(), 1), (Items{bridgeItem(7, 2), bridgeItem(5, 2)}));
}

// Two five-cycles joined by one edge. Both cycles form blooms at level 2
// and nothing is queued at level 3; the phase must go on to level 4, where
// the bridge 1-6 closes the augmenting path 0-4-3-2-1-6-7-8-9-5.
constexpr const char* kTwoPentagons =
    "p 10 11\na 1 2\na 2 3\na 3 4\na 4 5\na 5 1\na 6 7\na 7 8\na 8 9\na 9 10\na 10 6\na 2 7\n";

TEST(PhaseLoop, TwoPentagonsFormTwoBloomsAndLeaveLevelThreeEmpty) {
    OwnedGraph graph = graphFromText(kTwoPentagons);
    runOnePhase(graph.get());
    ASSERT_EQ(matchedEdges(graph.get()),
              (Matching{{1, 2}, {3, 4}, {6, 7}, {8, 9}}));
    // The counter runs on across phases and tests on the shared engine, so bloom numbers are
    // checked relative to its value just before this phase.
    const std::uint32_t b = engine().bloomCounter + 1;
    workLevelsThrough(graph.get(), 2);
    EXPECT_EQ(engine().bloomCounter, b + 1) << "one bloom per cycle";
    EXPECT_EQ(graph->vertices[6].bloom, static_cast<std::int32_t>(b)) << "the cycle of vertex 5 forms first";
    EXPECT_EQ(graph->vertices[6].bud, 5);
    EXPECT_EQ(graph->vertices[1].bloom, static_cast<std::int32_t>(b + 1));
    EXPECT_EQ(graph->vertices[1].bud, 0);
    // The bridge closing each cycle joins two vertices of even level 2, so its tenacity is 2 + 2 +
    // 1 = 5. A member at odd level 1 therefore gets even level 5 - 1 = 4 and is queued there,
    // which gives the four items at level 4.
    for (std::uint32_t v : {6u, 9u, 1u, 4u}) EXPECT_EQ(graph->vertices[v].evenLevel, 4u) << "vertex " << v;
    EXPECT_EQ(bucketItems(graph.get(), 3), Items{});
    EXPECT_EQ(bucketItems(graph.get(), 4).size(), 4u);
}

TEST(PhaseLoop, TwoPentagonsGoOnPastTheEmptyLevelToAPerfectMatching) {
    OwnedGraph graph = graphFromText(kTwoPentagons);
    runOnePhase(graph.get());
    runOnePhase(graph.get());
    EXPECT_TRUE(engine().phaseAugmented) << "the second phase must reach level 4 and augment";
    // Level 4 augments and the counter then steps to 5. Stopping at the empty level 3 would leave
    // four matched edges instead of five.
    EXPECT_EQ(engine().searchLevel, 5u);
    engine().computeMaximumMatching(graph.get());
    EXPECT_EQ(matchingViolation(graph.get()), "");
    // Flipping the path swaps its matched and unmatched edges: 0-4, 3-2, 1-6, 7-8 and 9-5 come in,
    // while 4-3, 2-1, 6-7 and 8-9 go out. The extra run before this must leave the perfect
    // matching unchanged.
    EXPECT_EQ(matchedEdges(graph.get()),
              (Matching{{0, 4}, {1, 6}, {2, 3}, {5, 9}, {7, 8}}));
}

}  // namespace
}  // namespace kelpor::testing
