// The double depth-first search from a bridge: which vertices each side
// claims, the augmentation items it queues, and the blooms it forms with
// their members, buds, new levels, items and records.
//
// bloomCounter is global and never reset, so bloom numbers are taken
// relative to its value before the phase that forms them.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/engine/PhaseDriving.h"
#include "tests/support/TestGraphs.h"
#include "tests/support/TestEngine.h"

namespace kelpor::testing {
namespace {

// Passes when v is a member of bloom b with the given bud and side mark.
::testing::AssertionResult isMember(const GraphData* graph, std::uint32_t v, std::uint32_t b, std::int32_t bud,
                                    std::uint8_t mark) {
    const Vertex& vertex = graph->vertices[v];
    if (vertex.bloom != static_cast<std::int32_t>(b)) {
        return ::testing::AssertionFailure() << "vertex " << v << " lies in bloom " << vertex.bloom << ", not " << b;
    }
    if (vertex.bud != bud) {
        return ::testing::AssertionFailure() << "vertex " << v << " has bud " << vertex.bud << ", not " << bud;
    }
    if (vertex.mark != mark) {
        return ::testing::AssertionFailure() << "vertex " << v << " carries mark " << int(vertex.mark) << ", not "
                                             << int(mark);
    }
    return ::testing::AssertionSuccess();
}

// Passes when bloom b has a record naming the bridge (end1, end2).
::testing::AssertionResult hasRecord(const GraphData* graph, std::uint32_t b, std::uint32_t end1, std::uint32_t end2) {
    const BloomRecord* record = engine().findBloomRecord(graph, b);
    if (record == nullptr) return ::testing::AssertionFailure() << "bloom " << b << " has no record";
    if (record->bloom != b || record->end1 != end1 || record->end2 != end2) {
        return ::testing::AssertionFailure() << "bloom " << b << " has the record (" << record->bloom << ", "
                                             << record->end1 << ", " << record->end2 << ")";
    }
    return ::testing::AssertionSuccess();
}

TEST(BridgeSearch, TwoFreeEndsQueueAnAugmentationAtOnce) {
    OwnedGraph graph = graphFromText("p 2 1\na 1 2\n");
    const std::uint32_t blooms = engine().bloomCounter;
    const SearchItem* item = workUntilAugmentation(graph.get());
    ASSERT_NE(item, nullptr) << "no augmentation item was queued";
    EXPECT_EQ(viewOf(item), augmentationItem(1, 1, 0, 0));
    EXPECT_EQ(engine().searchLevel, 0u);
    EXPECT_EQ(graph->vertices[1].mark, kLeft) << "the first end starts the left side";
    EXPECT_EQ(graph->vertices[0].mark, kRight);
    EXPECT_TRUE(engine().levelAugmented);
    EXPECT_EQ(engine().bloomCounter, blooms) << "an augmenting path forms no bloom";
}

// p 3 3, a 1 2, a 2 3, a 3 1: the first phase matches 1-2; in the second the
// bridge (1, 2) at level 1 closes a bloom around the free vertex 0.
TEST(BridgeSearch, TriangleFormsABloomAroundItsFreeVertex) {
    OwnedGraph graph = graphFromText("p 3 3\na 1 2\na 2 3\na 3 1\n");
    runOnePhase(graph.get());
    ASSERT_EQ(matchedEdges(graph.get()), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1, 2}}));
    const std::uint32_t b = engine().bloomCounter + 1;
    workLevelsThrough(graph.get(), 1);
    EXPECT_EQ(engine().bloomCounter, b);
    EXPECT_TRUE(isMember(graph.get(), 1, b, 0, kLeft));
    EXPECT_TRUE(isMember(graph.get(), 2, b, 0, kRight));
    EXPECT_EQ(graph->vertices[0].bloom, 0) << "the bud stays outside its bloom";
    EXPECT_EQ(graph->vertices[0].mark, kNoSide) << "the bud's mark is cleared";
    EXPECT_EQ(levelsOf(graph.get()), (Levels{{0, U}, {2, 1}, {2, 1}}));
    EXPECT_EQ(bucketItems(graph.get(), 2), (Items{vertexItem(1), vertexItem(2)})) << "newest claim queued first";
    EXPECT_TRUE(hasRecord(graph.get(), b, 1, 2));
    EXPECT_EQ(graph->blooms->bloom, b) << "the newest record heads the list";
}

// p 5 5, a 2 3, a 1 3, a 4 5, a 1 5, a 2 4: the first phase matches 1-2 and
// 3-4; in the second the bridge (3, 1) at level 2 closes the cycle.
TEST(BridgeSearch, FiveCycleBloomGivesEachMemberItsOtherLevel) {
    OwnedGraph graph = graphFromText("p 5 5\na 2 3\na 1 3\na 4 5\na 1 5\na 2 4\n");
    runOnePhase(graph.get());
    ASSERT_EQ(matchedEdges(graph.get()), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1, 2}, {3, 4}}));
    const std::uint32_t b = engine().bloomCounter + 1;
    workLevelsThrough(graph.get(), 2);
    EXPECT_EQ(engine().bloomCounter, b) << "the later bridge (1, 3) lies inside the bloom and must form none";
    EXPECT_TRUE(isMember(graph.get(), 3, b, 0, kLeft));
    EXPECT_TRUE(isMember(graph.get(), 4, b, 0, kLeft));
    EXPECT_TRUE(isMember(graph.get(), 1, b, 0, kRight));
    EXPECT_TRUE(isMember(graph.get(), 2, b, 0, kRight));
    EXPECT_EQ(graph->vertices[0].mark, kNoSide);
    EXPECT_EQ(levelsOf(graph.get()), (Levels{{0, U}, {2, 3}, {4, 1}, {2, 3}, {4, 1}})) << "each sum is 2*2+1";
    EXPECT_EQ(bucketItems(graph.get(), 3), Items{}) << "members with an even level queue nothing";
    EXPECT_EQ(bucketItems(graph.get(), 4), (Items{vertexItem(4), vertexItem(2)}));
    EXPECT_TRUE(hasRecord(graph.get(), b, 3, 1));
    EXPECT_FALSE(engine().levelAugmented);
}

// p 4 4, a 1 2, a 4 2, a 4 1, a 3 2: the right side takes the DCV 0 over,
// but the left side finds the other free vertex 2, so no bloom forms.
TEST(BridgeSearch, LeftSideFindingAnotherWayDownCancelsTheBloom) {
    OwnedGraph graph = graphFromText("p 4 4\na 1 2\na 4 2\na 4 1\na 3 2\n");
    runOnePhase(graph.get());
    ASSERT_EQ(matchedEdges(graph.get()), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1, 3}}));
    const std::uint32_t blooms = engine().bloomCounter;
    const SearchItem* item = workUntilAugmentation(graph.get());
    ASSERT_NE(item, nullptr) << "no augmentation item was queued";
    EXPECT_EQ(predecessorsOf(graph.get(), 1), (Targets{0, 2}));
    EXPECT_EQ(viewOf(item), augmentationItem(1, 2, 3, 0));
    EXPECT_EQ(engine().searchLevel, 1u);
    EXPECT_EQ(engine().bloomCounter, blooms) << "no bloom may form";
    EXPECT_EQ(graph->vertices[0].mark, kRight) << "the right side holds the DCV it took over";
    EXPECT_EQ(graph->vertices[2].mark, kLeft);
}

// p 5 6, a 2 3, a 1 5, a 3 5, a 2 1, a 2 4, a 4 1: vertex 1 enters the
// bloom with the anomaly 1->0, which becomes a bridge inside the bloom.
TEST(BridgeSearch, AnomalyOfANewEvenMemberBecomesABridge) {
    OwnedGraph graph = graphFromText("p 5 6\na 2 3\na 1 5\na 3 5\na 2 1\na 2 4\na 4 1\n");
    runOnePhase(graph.get());
    ASSERT_EQ(matchedEdges(graph.get()), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 4}, {1, 3}}));
    const std::uint32_t b = engine().bloomCounter + 1;
    workLevelsThrough(graph.get(), 2);
    EXPECT_EQ(anomaliesOf(graph.get(), 1), Targets{0});
    EXPECT_TRUE(isMember(graph.get(), 0, b, 2, kLeft));
    EXPECT_TRUE(isMember(graph.get(), 4, b, 2, kLeft));
    EXPECT_TRUE(isMember(graph.get(), 3, b, 2, kRight));
    EXPECT_TRUE(isMember(graph.get(), 1, b, 2, kRight));
    EXPECT_TRUE(hasRecord(graph.get(), b, 0, 3));
    EXPECT_EQ(levelsOf(graph.get()), (Levels{{2, 3}, {4, 1}, {0, U}, {2, 3}, {4, 1}}));
    EXPECT_EQ(bucketItems(graph.get(), 3), Items{bridgeItem(1, 0)}) << "at half of 4 + 2";
    EXPECT_EQ(bucketItems(graph.get(), 4), (Items{vertexItem(4), vertexItem(1)}));
    const HalfEdge* anomaly = graph->vertices[1].anomalies;
    EXPECT_TRUE(anomaly->used && anomaly->twin->used) << "an anomaly turned into a bridge is used on both halves";

    engine().searchLevel = 3;
    engine().workLevel(graph.get());
    EXPECT_EQ(engine().bloomCounter, b) << "the bridge (1, 0) lies inside bloom b and must form none";
    EXPECT_FALSE(engine().levelAugmented);
}

// p 5 6, a 4 1, a 1 2, a 5 3, a 2 5, a 3 4, a 2 4: bloom b = {0, 3} with bud 1
// forms at level 1; at level 2 the bridge (2, 3) starts its right side at
// budStar(3) = 1 and forms a second bloom on the same bud.
class SecondEndInABloom : public ::testing::Test {
protected:
    void SetUp() override {
        runOnePhase(graph.get());
        ASSERT_EQ(matchedEdges(graph.get()), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 3}, {2, 4}}));
        b = engine().bloomCounter + 1;
        workLevelsThrough(graph.get(), 1);
        engine().searchLevel = 2;
        engine().endLevelFlags();
    }

    // Works level 2 up to and including the bridge item (2, 3).
    void workThroughBridge() {
        while (const SearchItem* head = graph->buckets[engine().searchLevel]) {
            const bool isTheBridge = viewOf(head) == bridgeItem(2, 3);
            engine().dispatchItem(graph.get(), engine().takeItem(graph.get()));
            if (isTheBridge) return;
        }
        FAIL() << "the bridge item (2, 3) was never queued at level 2";
    }

    OwnedGraph graph = graphFromText("p 5 6\na 4 1\na 1 2\na 5 3\na 2 5\na 3 4\na 2 4\n");
    std::uint32_t b = 0;
};

TEST_F(SecondEndInABloom, FirstBloomHasTheFreeVertexAsBud) {
    EXPECT_TRUE(isMember(graph.get(), 0, b, 1, kLeft));
    EXPECT_TRUE(isMember(graph.get(), 3, b, 1, kRight));
    EXPECT_TRUE(hasRecord(graph.get(), b, 0, 3));
    EXPECT_EQ(graph->vertices[0].evenLevel, 2u);
    EXPECT_EQ(graph->vertices[3].evenLevel, 2u);
}

TEST_F(SecondEndInABloom, SecondBloomSharesTheBud) {
    workThroughBridge();
    EXPECT_EQ(engine().bloomCounter, b + 1);
    EXPECT_TRUE(isMember(graph.get(), 4, b + 1, 1, kLeft));
    EXPECT_TRUE(isMember(graph.get(), 2, b + 1, 1, kLeft));
    EXPECT_TRUE(hasRecord(graph.get(), b + 1, 2, 3)) << "the record keeps the bridge's own ends, not their buds";
    EXPECT_EQ(graph->vertices[3].bloom, static_cast<std::int32_t>(b)) << "vertex 3 stays in the first bloom";
    EXPECT_EQ(levelsOf(graph.get())[4], std::make_pair(4u, 1u));
    EXPECT_EQ(levelsOf(graph.get())[2], std::make_pair(2u, 3u));
    EXPECT_EQ(graph->vertices[1].mark, kNoSide) << "the DCV's mark is cleared";
    EXPECT_EQ(graph->vertices[1].rightParent, 3u) << "budStar(3) writes the way back to 3";
    EXPECT_EQ(graph->vertices[1].leftParent, 4u) << "the left side reached 1 from 4";
}

// Both ends lead to the bud 1 through different blooms: the bridge is
// dropped, but only after budStar has written the parents on the way.
TEST_F(SecondEndInABloom, BridgeBetweenBloomsOnOneBudIsDroppedAfterBudStar) {
    workThroughBridge();
    const std::uint32_t blooms = engine().bloomCounter;
    const std::uint8_t marks[] = {graph->vertices[2].mark, graph->vertices[3].mark};
    graph->vertices[1].leftParent = 1;
    graph->vertices[1].rightParent = 1;
    engine().processBridge(graph.get(), 2, 3);
    EXPECT_EQ(graph->vertices[1].leftParent, 2u);
    EXPECT_EQ(graph->vertices[1].rightParent, 3u);
    EXPECT_EQ(engine().bloomCounter, blooms);
    EXPECT_EQ(graph->vertices[2].mark, marks[0]) << "a dropped bridge claims nothing";
    EXPECT_EQ(graph->vertices[3].mark, marks[1]) << "a dropped bridge claims nothing";
}

TEST_F(SecondEndInABloom, BridgeInsideOneBloomIsDroppedBeforeAnyWrite) {
    graph->vertices[1].leftParent = 1;
    graph->vertices[1].rightParent = 1;
    engine().processBridge(graph.get(), 0, 3);
    EXPECT_EQ(graph->vertices[1].leftParent, 1u) << "budStar must not run for a bridge inside one bloom";
    EXPECT_EQ(graph->vertices[1].rightParent, 1u) << "budStar must not run for a bridge inside one bloom";
    EXPECT_EQ(engine().bloomCounter, b);
}

constexpr const char* kBloomInBloom = "p 8 9\na 6 8\na 6 3\na 3 5\na 6 7\na 8 3\na 4 2\na 2 5\na 4 1\na 7 5\n";

// Two graphs in a row: numbers never repeat, and records belong to the graph
// that formed them.
TEST(BloomNumbers, GoOnAcrossRunsAndGraphs) {
    OwnedGraph first = graphFromText(kBloomInBloom);
    const std::uint32_t b = engine().bloomCounter + 1;
    engine().computeMaximumMatching(first.get());
    ASSERT_EQ(engine().bloomCounter, b + 1) << "this graph forms two blooms";
    OwnedGraph second = graphFromText(kBloomInBloom);
    runOnePhase(second.get());
    ASSERT_NE(workUntilAugmentation(second.get()), nullptr) << "the second phase forms the blooms and augments";
    EXPECT_EQ(second->blooms->bloom, b + 3);
    EXPECT_EQ(second->blooms->next->bloom, b + 2);
    EXPECT_TRUE(hasRecord(second.get(), b + 2, 5, 7));
    EXPECT_TRUE(hasRecord(second.get(), b + 3, 6, 5));
    EXPECT_EQ(engine().findBloomRecord(second.get(), b), nullptr) << "records belong to the graph that formed them";
    EXPECT_EQ(engine().findBloomRecord(first.get(), b + 2), nullptr) << "records belong to the graph that formed them";
}

// The records of a phase last as long as its state: through the phase and
// after it, until the next phase's reset releases them.
TEST(BloomNumbers, RecordsLastUntilTheNextReset) {
    OwnedGraph graph = graphFromText(kBloomInBloom);
    runOnePhase(graph.get());
    const std::uint32_t b = engine().bloomCounter + 1;
    runOnePhase(graph.get());
    ASSERT_EQ(engine().bloomCounter, b + 1) << "the second phase forms two blooms";
    EXPECT_TRUE(hasRecord(graph.get(), b, 5, 7)) << "a record stays after the phase that formed it";
    EXPECT_TRUE(hasRecord(graph.get(), b + 1, 6, 5));
    beginPhase(graph.get());
    EXPECT_EQ(graph->blooms, nullptr) << "the reset releases the records no vertex refers to";
    EXPECT_EQ(engine().findBloomRecord(graph.get(), b), nullptr);
}

// Counts the records on the graph's list and the distinct blooms its
// vertices lie in.
std::pair<std::size_t, std::size_t> recordsAndBlooms(const GraphData* graph) {
    std::size_t records = 0;
    for (const BloomRecord* r = graph->blooms; r != nullptr; r = r->next) ++records;
    std::vector<std::int32_t> blooms;
    for (std::uint32_t v = 0; v < graph->vertexCount; ++v) {
        if (graph->vertices[v].bloom != 0) blooms.push_back(graph->vertices[v].bloom);
    }
    std::sort(blooms.begin(), blooms.end());
    return {records, static_cast<std::size_t>(std::unique(blooms.begin(), blooms.end()) - blooms.begin())};
}

// A strip of triangles, relabelled at random, forms blooms in phase after
// phase. The records on the list are always exactly those of the blooms the
// vertices lie in, so their number follows the phase, not the run.
TEST(BloomNumbers, RecordsFollowThePhase) {
    constexpr std::uint32_t kVertices = 2001;
    std::vector<std::uint32_t> label(kVertices);
    for (std::uint32_t v = 0; v < kVertices; ++v) label[v] = v + 1;
    std::mt19937_64 random(5);
    std::shuffle(label.begin(), label.end(), random);
    std::string text = "p " + std::to_string(kVertices) + " " + std::to_string(2 * kVertices - 3) + "\n";
    for (std::uint32_t v = 0; v + 1 < kVertices; ++v) {
        text += "a " + std::to_string(label[v]) + " " + std::to_string(label[v + 1]) + "\n";
        if (v + 2 < kVertices) text += "a " + std::to_string(label[v + 2]) + " " + std::to_string(label[v]) + "\n";
    }
    OwnedGraph graph = graphFromText(text);
    const std::uint32_t before = engine().bloomCounter;
    std::size_t phasesWithBlooms = 0;
    do {
        const std::uint32_t phaseBefore = engine().bloomCounter;
        runOnePhase(graph.get());
        const auto [records, blooms] = recordsAndBlooms(graph.get());
        EXPECT_EQ(records, engine().bloomCounter - phaseBefore) << "the list holds the phase's records alone";
        EXPECT_EQ(records, blooms) << "every record is of a bloom some vertex lies in";
        if (records != 0) ++phasesWithBlooms;
    } while (engine().phaseAugmented);
    EXPECT_GT(phasesWithBlooms, 1u) << "the strip forms blooms in several phases";
    EXPECT_GT(engine().bloomCounter - before, recordsAndBlooms(graph.get()).first);

    // The same through computeMaximumMatching, whose later resets touch only
    // what the phase reached.
    OwnedGraph again = graphFromText(text);
    engine().computeMaximumMatching(again.get());
    EXPECT_EQ(matchedEdges(again.get()), matchedEdges(graph.get()));
    const auto [records, blooms] = recordsAndBlooms(again.get());
    EXPECT_EQ(records, blooms);
}

// --- bloom numbers at the end of their range -------------------------------

// Sets bloomCounter for one test and puts it back afterwards, so that the
// numbers of the other tests go on as before.
class BloomNumberWrap : public ::testing::Test {
protected:
    void TearDown() override { engine().bloomCounter = saved_; }

private:
    std::uint32_t saved_ = engine().bloomCounter;
};

TEST_F(BloomNumberWrap, NumbersStartAgainAtOneAfterTheLast) {
    EXPECT_EQ(kLastBloomNumber, static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()))
        << "every number fits Vertex::bloom as the same positive value";
    EXPECT_EQ(nextBloomNumber(0), 1u);
    EXPECT_EQ(nextBloomNumber(41), 42u) << "below the end, numbers count up one by one";
    EXPECT_EQ(nextBloomNumber(kLastBloomNumber - 1), kLastBloomNumber);
    EXPECT_EQ(nextBloomNumber(kLastBloomNumber), 1u) << "0 means no bloom";
    EXPECT_EQ(nextBloomNumber(kLastBloomNumber + 1), 1u);
    EXPECT_EQ(nextBloomNumber(UINT32_MAX), 1u) << "no overflow";
}

constexpr const char* kTwoPentagons =
    "p 10 11\na 1 2\na 2 3\na 3 4\na 4 5\na 5 1\na 6 7\na 7 8\na 8 9\na 9 10\na 10 6\na 2 7\n";

// The second phase of two joined five-cycles forms two blooms at level 2 and
// then augments through both: here they get the last number and 1.
TEST_F(BloomNumberWrap, APhaseFormsTheLastNumberAndThenOne) {
    OwnedGraph graph = graphFromText(kTwoPentagons);
    runOnePhase(graph.get());
    engine().bloomCounter = kLastBloomNumber - 1;
    workLevelsThrough(graph.get(), 2);
    ASSERT_EQ(engine().bloomCounter, 1u);
    for (std::uint32_t v : {6u, 7u, 8u, 9u}) {
        EXPECT_TRUE(isMember(graph.get(), v, kLastBloomNumber, 5, graph->vertices[v].mark)) << v;
    }
    for (std::uint32_t v : {1u, 2u, 3u, 4u}) EXPECT_TRUE(isMember(graph.get(), v, 1, 0, graph->vertices[v].mark)) << v;
    const BloomRecord* last = engine().findBloomRecord(graph.get(), kLastBloomNumber);
    const BloomRecord* first = engine().findBloomRecord(graph.get(), 1);
    ASSERT_NE(last, nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(last->bloom, kLastBloomNumber);
    EXPECT_EQ(first->bloom, 1u);
    EXPECT_EQ(graph->blooms, first) << "the newest record heads the list";
    EXPECT_EQ(engine().findBloomRecord(graph.get(), 0), nullptr);
    EXPECT_EQ(engine().findBloomRecord(graph.get(), 2), nullptr);

    // The rest of the run traces its path through both blooms.
    engine().computeMaximumMatching(graph.get());
    EXPECT_EQ(matchedEdges(graph.get()), (Matching{{0, 4}, {1, 6}, {2, 3}, {5, 9}, {7, 8}}));
}

// The inner bloom gets the last number and the outer one 1; opening the
// outer bloom opens the inner one through the outer's bridge.
TEST_F(BloomNumberWrap, BloomInsideABloomAcrossTheEnd) {
    OwnedGraph graph = graphFromText(kBloomInBloom);
    runOnePhase(graph.get());
    engine().bloomCounter = kLastBloomNumber - 1;
    engine().computeMaximumMatching(graph.get());
    EXPECT_EQ(engine().lastRunStats().blooms, 2u);
    EXPECT_EQ(engine().bloomCounter, 1u);
    EXPECT_EQ(matchedEdges(graph.get()), (Matching{{0, 3}, {1, 4}, {2, 7}, {5, 6}}));
}

TEST_F(BloomNumberWrap, ACounterBeyondTheLastNumberStartsAtOne) {
    OwnedGraph graph = graphFromText("p 3 3\na 1 2\na 2 3\na 3 1\n");
    runOnePhase(graph.get());
    engine().bloomCounter = UINT32_MAX;
    workLevelsThrough(graph.get(), 1);
    EXPECT_EQ(engine().bloomCounter, 1u);
    EXPECT_TRUE(isMember(graph.get(), 1, 1, 0, kLeft));
    EXPECT_TRUE(hasRecord(graph.get(), 1, 1, 2));
}

// Whole runs on graphs rich in blooms, with the counter a little below its
// end so that the numbers start again during the run: the same matchings,
// phases, blooms and augmentations as far from the end.
TEST_F(BloomNumberWrap, RunsAcrossTheEndMatchAsFarFromIt) {
    std::mt19937_64 random(11);
    std::uint64_t blooms = 0;
    for (Shape shape : {Shape::Triangles, Shape::OddCycleChain, Shape::DenseSimple}) {
        for (int k = 0; k < 4; ++k) {
            const EdgeList list = randomGraph(shape, 3000, random);
            SCOPED_TRACE(std::string(shapeName(shape)) + " graph " + std::to_string(k));
            OwnedGraph reference = graphFromEdges(list);
            engine().bloomCounter = 1000;
            engine().computeMaximumMatching(reference.get());
            const RunStats expected = engine().lastRunStats();
            blooms += expected.blooms;
            for (std::uint32_t before : {kLastBloomNumber - 1, kLastBloomNumber - 37, kLastBloomNumber, UINT32_MAX}) {
                OwnedGraph graph = graphFromEdges(list);
                engine().bloomCounter = before;
                engine().computeMaximumMatching(graph.get());
                EXPECT_EQ(matchedFlags(graph.get()), matchedFlags(reference.get())) << "counter from " << before;
                EXPECT_EQ(engine().lastRunStats().phases, expected.phases);
                EXPECT_EQ(engine().lastRunStats().blooms, expected.blooms);
                EXPECT_EQ(engine().lastRunStats().augmentations, expected.augmentations);
                EXPECT_EQ(levelsOf(graph.get()), levelsOf(reference.get())) << "the last phases differ";
                for (std::uint32_t v = 0; v < graph->vertexCount; ++v) {
                    ASSERT_GE(graph->vertices[v].bloom, 0) << "vertex " << v << " carries a number that does not fit";
                }
            }
        }
    }
    EXPECT_GT(blooms, 1000u) << "the graphs form blooms enough to pass the end in mid-run";
}

}  // namespace
}  // namespace kelpor::testing
