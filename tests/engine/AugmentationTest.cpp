// Tracing the two halves of an augmenting path (through blooms, nested
// ones included), the three visits of an augmentation item, flipping and
// the spreading erasure.
#include <algorithm>
#include <map>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/engine/PhaseDriving.h"
#include "tests/support/TestGraphs.h"
#include "tests/support/TestEngine.h"

namespace kelpor::testing {
namespace {

// p 4 3, a 1 2, a 2 3, a 3 4 with 1-2 matched: the bridge 1-2 at level 1.
OwnedGraph pathOfFour() {
    // The text counts vertices from 1 while matchByHand and the checks count from 0, so "a 2 3" is
    // the edge matched here as {1, 2}. That leaves 0 and 3 free, at the two ends of the augmenting
    // path 0-1-2-3.
    OwnedGraph graph = graphFromText("p 4 3\na 1 2\na 2 3\na 3 4\n");
    matchByHand(graph.get(), {{1, 2}});
    return graph;
}

// An item holds the left bridge end, the left free vertex, the right bridge end and the right free
// vertex, so (1, 1, 0, 0) has two halves of one vertex. takeItem removes it from its bucket and
// advanceAugmentation puts it back while it returns true, which is why the test takes it again
// before each visit. The visits go left half, right half, then the bridge with the erasure.
TEST(Augmentation, OneEdgeIsFlippedOnlyByTheFinishingVisit) {
    OwnedGraph graph = graphFromText("p 2 1\na 1 2\n");
    const SearchItem* queued = workUntilAugmentation(graph.get());
    ASSERT_NE(queued, nullptr) << "no augmentation item was queued";
    ASSERT_EQ(viewOf(queued), augmentationItem(1, 1, 0, 0));

    SearchItem* item = engine().takeItem(graph.get());
    EXPECT_TRUE(engine().advanceAugmentation(graph.get(), item));
    EXPECT_EQ(graph->buckets[0], item) << "the item goes back to the head of its bucket";
    EXPECT_EQ(item->leftStage, 2);
    EXPECT_EQ(item->rightStage, 0);
    EXPECT_EQ(matchingSize(graph.get()), 0u) << "a one-node half flips nothing";

    item = engine().takeItem(graph.get());
    EXPECT_TRUE(engine().advanceAugmentation(graph.get(), item));
    EXPECT_EQ(graph->buckets[0], item);
    EXPECT_EQ(item->rightStage, 2);
    EXPECT_EQ(matchingSize(graph.get()), 0u) << "a one-node half flips nothing";
    EXPECT_FALSE(graph->vertices[0].erased || graph->vertices[1].erased) << "no vertex is erased before the end";

    item = engine().takeItem(graph.get());
    EXPECT_FALSE(engine().advanceAugmentation(graph.get(), item)) << "the finishing visit hands the item back";
    // After false the item is back in the caller's hands, so the test returns it to the arena.
    // Releasing it after an earlier visit would leave the bucket pointing at freed memory.
    releaseBlock(*graph->arena, item);
    EXPECT_EQ(matchedEdges(graph.get()), (Matching{{0, 1}}));
    EXPECT_TRUE(graph->vertices[0].erased && graph->vertices[1].erased);
}

TEST(Augmentation, PathOfFourTracesOneHalfOnEachSide) {
    OwnedGraph graph = pathOfFour();
    const SearchItem* item = workUntilAugmentation(graph.get());
    ASSERT_NE(item, nullptr) << "no augmentation item was queued";
    EXPECT_EQ(viewOf(item), augmentationItem(1, 0, 2, 3));
    EXPECT_EQ(engine().searchLevel, 1u);
    // The arguments are the item's four vertices in order. Each half runs from its bridge end down
    // to its free vertex, so the right one reads 2, 3.
    OwnedPath left(graph.get(), engine().findPath(graph.get(), 1, 0, 0, kLeft));
    OwnedPath right(graph.get(), engine().findPath(graph.get(), 2, 3, 0, kRight));
    EXPECT_TRUE(isPath(left.get(), {1, 0}));
    EXPECT_TRUE(isPath(right.get(), {2, 3}));
}

TEST(Augmentation, HalvesAreFlippedBeforeTheBridge) {
    OwnedGraph graph = pathOfFour();
    ASSERT_NE(workUntilAugmentation(graph.get()), nullptr) << "no augmentation item was queued";
    // Each dispatch is one visit. Once 0-1 is flipped, vertex 1 has two matched edges, and after
    // the right half so has vertex 2; only the flip of 1-2 makes the set a matching again. That is
    // why matchingViolation is asked after the third visit and not before.
    engine().dispatchItem(graph.get(), engine().takeItem(graph.get()));
    EXPECT_EQ(matchedEdges(graph.get()), (Matching{{0, 1}, {1, 2}})) << "after the left half";
    engine().dispatchItem(graph.get(), engine().takeItem(graph.get()));
    EXPECT_EQ(matchedEdges(graph.get()), (Matching{{0, 1}, {1, 2}, {2, 3}})) << "after the right half";
    for (std::uint32_t v = 0; v < 4; ++v) EXPECT_FALSE(graph->vertices[v].erased) << "vertex " << v << " erased early";
    engine().dispatchItem(graph.get(), engine().takeItem(graph.get()));
    EXPECT_EQ(matchedEdges(graph.get()), (Matching{{0, 1}, {2, 3}})) << "after the bridge";
    EXPECT_EQ(matchingViolation(graph.get()), "");
    for (std::uint32_t v = 0; v < 4; ++v) EXPECT_TRUE(graph->vertices[v].erased) << "vertex " << v << " not erased";
}

// A graph given by vertex names, to be built under any numbering and edge order.
using NamedEdges = std::vector<std::pair<std::string, std::string>>;

// Everything is in vertex names, so one case serves every numbering. Which half comes out as the
// left one depends on the numbering, so halfOne and halfTwo stand in no particular order.
struct OpeningCase {
    const char* name;
    NamedEdges edges;
    NamedEdges matched;
    std::string halfOne;  // vertex names from a bridge end down to a free vertex
    std::string halfTwo;
    NamedEdges matchedAfter;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in its messages;
// without it the parameter would be shown as raw bytes.
void PrintTo(const OpeningCase& c, std::ostream* out) { *out << c.name; }

// Maps vertex names to numbers and back for one seed. The constructor fixes both directions and
// the edge list, and the const methods translate matchings and paths, so expectations can stay in
// names.
class Numbering {
public:
    // Seed 0 keeps the names' order of appearance and the edge order.
    Numbering(const NamedEdges& edges, std::uint64_t seed) {
        for (const auto& [u, v] : edges) {
            for (const std::string& name : {u, v}) {
                // A name gets the count of names seen before it: edges a-b, b-c give a = 0, b = 1,
                // c = 2. The numbers have no gaps, which the relabelling below relies on when it
                // indexes label with them.
                if (!index_.contains(name)) index_.emplace(name, static_cast<std::uint32_t>(index_.size()));
            }
        }
        // One generator drives the labels, the edge order and the swaps, so a seed repeats its
        // graph. std::shuffle may differ between standard libraries, so the same seed can give
        // another graph elsewhere.
        std::mt19937_64 random(seed);
        std::vector<std::uint32_t> label(index_.size());
        for (std::uint32_t k = 0; k < label.size(); ++k) label[k] = k;
        if (seed != 0) std::shuffle(label.begin(), label.end(), random);
        // The first numbers are replaced by a permutation of themselves. This has to come before
        // names_ and the edge list are filled, or those would hold the old numbers.
        for (auto& [name, k] : index_) k = label[k];
        for (const auto& [name, k] : index_) names_[k] = name;
        list_.vertexCount = static_cast<std::uint32_t>(index_.size());
        for (const auto& [u, v] : edges) list_.edges.emplace_back(index_.at(u), index_.at(v));
        if (seed == 0) return;
        std::shuffle(list_.edges.begin(), list_.edges.end(), random);
        for (auto& [u, v] : list_.edges) {
            // Swapping the ends changes which of them the edge line names first, so the result is
            // also tested against the direction in which an edge is written.
            if (random() & 1u) std::swap(u, v);
        }
    }

    const EdgeList& list() const { return list_; }
    // at() throws on a name that occurs in no edge, so a misspelt name in a case fails the test
    // instead of adding a vertex.
    Matching indexes(const NamedEdges& edges) const {
        Matching result;
        for (const auto& [u, v] : edges) result.emplace_back(index_.at(u), index_.at(v));
        return result;
    }
    std::string names(const Path& path) const {
        std::string text;
        for (std::int32_t v : pathVertices(path)) text += (text.empty() ? "" : " ") + names_.at(v);
        return text;
    }
    NamedEdges names(const Matching& matching) const {
        NamedEdges result;
        // minmax returns references, here into names_, and the pair copies the strings at once.
        // The smaller name comes first, so p5-p4 becomes (p4, p5), the same form that sortedPairs
        // gives the expected edges.
        for (auto [u, v] : matching) result.emplace_back(std::minmax(names_.at(u), names_.at(v)));
        std::sort(result.begin(), result.end());
        return result;
    }

private:
    std::map<std::string, std::uint32_t> index_;
    std::map<std::uint32_t, std::string> names_;
    EdgeList list_;
};

// Works on its own copy, as the case is shared by all seeds and must stay unchanged.
NamedEdges sortedPairs(NamedEdges edges) {
    for (auto& [u, v] : edges) {
        if (v < u) std::swap(u, v);
    }
    std::sort(edges.begin(), edges.end());
    return edges;
}

class BloomOpening : public ::testing::TestWithParam<OpeningCase> {};

// Traces both halves of the first augmenting path of the phase, then lets
// the phase augment along it.
TEST_P(BloomOpening, HalvesAndMatchingDoNotDependOnNumberingOrEdgeOrder) {
    const OpeningCase& c = GetParam();
    for (std::uint64_t seed = 0; seed < 12; ++seed) {
        const Numbering numbering(c.edges, seed);
        SCOPED_TRACE("seed " + std::to_string(seed) + "\n" + numbering.list().toFileText());
        OwnedGraph graph = graphFromEdges(numbering.list());
        matchByHand(graph.get(), numbering.indexes(c.matched));
        const SearchItem* item = workUntilAugmentation(graph.get());
        ASSERT_NE(item, nullptr) << "no augmentation item was queued";
        std::vector<std::string> halves;
        {
            // The item is still queued, so its four vertices can be read while the halves are
            // traced. The inner block frees both paths before the phase goes on; only their names
            // are kept.
            OwnedPath left(graph.get(), engine().findPath(graph.get(), static_cast<std::int32_t>(item->first), item->second, 0, kLeft));
            OwnedPath right(graph.get(), engine().findPath(graph.get(), item->third, static_cast<std::int32_t>(item->fourth), 0, kRight));
            halves = {numbering.names(left.get()), numbering.names(right.get())};
        }
        std::sort(halves.begin(), halves.end());
        std::vector<std::string> expected = {c.halfOne, c.halfTwo};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(halves, expected);

        // The two traces left visited marks on vertices and half-edges. The phase traces the same
        // halves again when it works the queued item, and would find them spent without this.
        engine().clearVisitMarks(graph.get());
        engine().workLevel(graph.get());
        EXPECT_EQ(matchingViolation(graph.get()), "");
        // Each case starts with exactly two free vertices, so this one augmentation must give a
        // perfect matching: in OddLevel, 4 matched edges on 10 vertices become 5.
        EXPECT_EQ(numbering.names(matchedEdges(graph.get())), sortedPairs(c.matchedAfter));
    }
}

// OddLevel in numbers: counted from a, both d and e have odd level 3, and their bridge gives each
// the even level 2*3+1-3 = 4. Counted from g, k also has even level 4, so e-k is a bridge at level
// 4. In the other two cases d and x have level 3, e and f level 4, and the bridge e-f gives d the
// even level 2*4+1-3 = 6. The last argument turns the case name into the test name, so names must
// be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Cases, BloomOpening,
    ::testing::Values(
        // The bloom {d, e} with bud c forms at level 3; e is opened through
        // its bloom's bridge d-e.
        OpeningCase{"OddLevel",
                    {{"a", "b"}, {"b", "c"}, {"c", "d"}, {"c", "e"}, {"d", "e"},
                     {"e", "k"}, {"k", "j"}, {"j", "i"}, {"i", "h"}, {"h", "g"}},
                    {{"b", "c"}, {"d", "e"}, {"j", "k"}, {"h", "i"}},
                    "e d c b a",
                    "k j i h g",
                    {{"a", "b"}, {"c", "d"}, {"e", "k"}, {"i", "j"}, {"g", "h"}}},
        // The bloom {d, e, f, x} with bud c; e has an even level and is
        // opened straight down to c.
        OpeningCase{"EvenLevel",
                    {{"a", "b"}, {"b", "c"}, {"c", "d"}, {"d", "e"}, {"e", "f"}, {"f", "x"}, {"x", "c"},
                     {"e", "k"}, {"k", "p5"}, {"p5", "p4"}, {"p4", "p3"}, {"p3", "p2"}, {"p2", "p1"}, {"p1", "z"}},
                    {{"b", "c"}, {"d", "e"}, {"f", "x"}, {"k", "p5"}, {"p4", "p3"}, {"p2", "p1"}},
                    "k e d c b a",
                    "p5 p4 p3 p2 p1 z",
                    {{"a", "b"}, {"c", "d"}, {"e", "k"}, {"f", "x"}, {"p5", "p4"}, {"p3", "p2"}, {"p1", "z"}}},
        // The same bloom entered at d, an odd vertex: the opening runs up
        // to the bridge e-f, across it and down the other side.
        OpeningCase{"OddLevelThroughTheBridge",
                    {{"a", "b"}, {"b", "c"}, {"c", "d"}, {"d", "e"}, {"e", "f"}, {"f", "x"}, {"x", "c"},
                     {"d", "k"}, {"k", "p5"}, {"p5", "p4"}, {"p4", "p3"}, {"p3", "p2"}, {"p2", "p1"}, {"p1", "z"}},
                    {{"b", "c"}, {"d", "e"}, {"f", "x"}, {"k", "p5"}, {"p4", "p3"}, {"p2", "p1"}},
                    "d e f x c b a",
                    "k p5 p4 p3 p2 p1 z",
                    {{"a", "b"}, {"c", "x"}, {"e", "f"}, {"d", "k"}, {"p5", "p4"}, {"p3", "p2"}, {"p1", "z"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// p 8 9 (file numbers): the second phase forms bloom b = {5, 7} and then
// b + 1 = {4, 6}, both with bud 2, the second by the bridge (6, 5) whose end
// 5 lies in b. Opening 4 must open 5 inside it.
class BloomInBloom : public ::testing::Test {
protected:
    // The first phase leaves 0 and 2 free. The number b has to be read between the phases, because
    // the counter is global and the second phase takes b and b + 1 from it.
    void SetUp() override {
        runOnePhase(graph.get());
        ASSERT_EQ(matchedEdges(graph.get()), (Matching{{1, 3}, {4, 6}, {5, 7}}));
        b = engine().bloomCounter + 1;
        item = workUntilAugmentation(graph.get());
        ASSERT_NE(item, nullptr) << "no augmentation item was queued";
    }

    OwnedGraph graph = graphFromText("p 8 9\na 6 8\na 6 3\na 3 5\na 6 7\na 8 3\na 4 2\na 2 5\na 4 1\na 7 5\n");
    std::uint32_t b = 0;
    const SearchItem* item = nullptr;
};

TEST_F(BloomInBloom, InnerBloomLiesOnTheBridgeOfTheOuter) {
    for (std::uint32_t v : {5u, 7u}) EXPECT_EQ(graph->vertices[v].bloom, static_cast<std::int32_t>(b)) << v;
    for (std::uint32_t v : {4u, 6u}) EXPECT_EQ(graph->vertices[v].bloom, static_cast<std::int32_t>(b + 1)) << v;
    for (std::uint32_t v : {4u, 5u, 6u, 7u}) EXPECT_EQ(graph->vertices[v].bud, 2) << "bud of vertex " << v;
    const BloomRecord* outer = engine().findBloomRecord(graph.get(), b + 1);
    ASSERT_NE(outer, nullptr) << "bloom b + 1 has no record";
    EXPECT_EQ(std::make_pair(outer->end1, outer->end2), std::make_pair(6u, 5u));
    EXPECT_EQ(viewOf(item), augmentationItem(1, 0, 4, 2));
}

TEST_F(BloomInBloom, OpeningAnOddMemberOfTheInnerBloomCrossesItsBridge) {
    // Although 5 is adjacent to its bud 2, that edge is unmatched. The opened path must leave 5 by
    // its matched edge, so it goes over 5-7 and then down 7-2.
    OwnedPath opened(graph.get(), engine().openBloom(graph.get(), 5));
    EXPECT_TRUE(isPath(opened.get(), {5, 7, 2}));
}

TEST_F(BloomInBloom, OpeningTheOuterBloomOpensTheInnerOne) {
    // From 4 the path takes the matched edge to 6, crosses the outer bridge 6-5, and continues
    // with the inner opening 5, 7, 2 of the test above. It alternates throughout, ending with the
    // unmatched edge 7-2.
    OwnedPath opened(graph.get(), engine().openBloom(graph.get(), 4));
    EXPECT_TRUE(isPath(opened.get(), {4, 6, 5, 7, 2}));
}

TEST_F(BloomInBloom, HalvesAndFinalMatching) {
    {
        OwnedPath left(graph.get(), engine().findPath(graph.get(), 1, 0, 0, kLeft));
        OwnedPath right(graph.get(), engine().findPath(graph.get(), 4, 2, 0, kRight));
        EXPECT_TRUE(isPath(left.get(), {1, 3, 0}));
        EXPECT_TRUE(isPath(right.get(), {4, 6, 5, 7, 2}));
    }
    engine().clearVisitMarks(graph.get());
    engine().computeMaximumMatching(graph.get());
    EXPECT_EQ(matchingViolation(graph.get()), "");
    // The whole path is 0-3-1-4-6-5-7-2. Flipping it frees 1-3, 4-6 and 5-7 and matches the other
    // four edges.
    EXPECT_EQ(matchedEdges(graph.get()), (Matching{{0, 3}, {1, 4}, {2, 7}, {5, 6}}));
}

// p 4 4, a 1 2, a 4 2, a 4 1, a 3 2 with 1-3 matched: vertex 1 has the
// predecessors 0 and 2, both at level 0.
TEST(FindPath, CandidateOnTheLevelOfLowIsSpentButNotTaken) {
    OwnedGraph graph = graphFromText("p 4 4\na 1 2\na 4 2\na 4 1\na 3 2\n");
    matchByHand(graph.get(), {{1, 3}});
    workLevelsThrough(graph.get(), 0);
    // The order matters: 0 must be examined before low = 2, otherwise the descent would end
    // without ever refusing a candidate.
    ASSERT_EQ(predecessorsOf(graph.get(), 1), (std::vector<std::int32_t>{0, 2}));
    OwnedPath path(graph.get(), engine().findPath(graph.get(), 1, 2, 0, kNoSide));
    EXPECT_TRUE(isPath(path.get(), {1, 2})) << "only low itself ends the descent";
    const HalfEdge* toZero = graph->vertices[1].predecessors;
    EXPECT_TRUE(toZero->visited && toZero->twin->visited) << "an examined half-edge is spent, taken or not";
    EXPECT_TRUE(toZero->nextPred->visited) << "the half-edge to low is spent as well";
    EXPECT_FALSE(graph->vertices[0].visited) << "a refused candidate is not marked";
}

TEST(FindPath, HighEqualToLowIsOneNodeAndMarksNothing) {
    OwnedGraph graph = pathOfFour();
    workLevelsThrough(graph.get(), 0);
    // Shows that vertex 2 does have a half-edge to descend along, so the absence of marks below is
    // due to high being low and not to an empty predecessor list.
    ASSERT_EQ(predecessorsOf(graph.get(), 2), std::vector<std::int32_t>{3});
    OwnedPath path(graph.get(), engine().findPath(graph.get(), 2, 2, 0, kNoSide));
    EXPECT_TRUE(isPath(path.get(), {2}));
    EXPECT_FALSE(graph->vertices[2].visited);
    for (const HalfEdge* h = graph->vertices[2].edges; h != nullptr; h = h->next) {
        EXPECT_FALSE(h->visited) << "half-edge 2->" << h->target << " marked";
    }
}

// The path (v, x) = (0, 1): x's only predecessor is v, and x's successor
// y = 2 has the predecessors x and z = 3.
TEST(Erasure, VertexErasedTwiceCountsItsSuccessorsDownTwice) {
    // No search runs here. The predecessor and successor links are made by hand after beginPhase,
    // so the counts are exactly those the test needs.
    OwnedGraph graph = graphFromText("p 4 3\na 1 2\na 2 3\na 4 3\n");
    beginPhase(graph.get());
    Vertex* vertex = graph->vertices;
    HalfEdge* vx = vertex[0].edges;
    HalfEdge* xy = vertex[1].edges;
    HalfEdge* zy = vertex[3].edges;
    // These checks guard the choice of list heads above: vertex 1 has two edges, and xy must be
    // the one to 2 and not the one back to 0.
    ASSERT_EQ(vx->target, 1);
    ASSERT_EQ(xy->target, 2);
    ASSERT_EQ(zy->target, 2);
    // A predecessor link is the half-edge that starts at the later vertex, a successor link its
    // twin at the earlier one, so each step needs both pushes. predCount must equal the number of
    // predecessor links.
    pushPredecessor(vertex[1], vx->twin);
    pushSuccessor(vertex[0], vx);
    vertex[1].predCount = 1;
    pushPredecessor(vertex[2], xy->twin);
    pushPredecessor(vertex[2], zy->twin);
    pushSuccessor(vertex[1], xy);
    pushSuccessor(vertex[3], zy);
    vertex[2].predCount = 2;

    // findPath descends from 1 to 0 and gives (1, 0); the reversal makes it (0, 1). The owner is
    // created only afterwards, so that it holds the path with its new head.
    Path path = engine().findPath(graph.get(), 1, 0, 0, kNoSide);
    reversePath(path);
    OwnedPath owned(graph.get(), path);
    ASSERT_TRUE(isPath(owned.get(), {0, 1}));
    // Erasing 0 takes x's count from 1 to 0, so x gets a turn from the spreading as well as one as
    // a path node. Each turn takes one from y, whose count goes 2, 1, 0, and y is erased while z
    // stays.
    erasePath(graph.get(), owned.get().head);
    EXPECT_TRUE(vertex[1].erased) << "x lost its only predecessor";
    EXPECT_TRUE(vertex[2].erased) << "y must lose one count for each of x's two turns";
    EXPECT_EQ(vertex[2].predCount, 0);
    EXPECT_FALSE(vertex[3].erased) << "z is no successor of the path";
}

struct ParallelFlip {
    std::uint32_t from;
    std::uint32_t to;
};

void PrintTo(const ParallelFlip& c, std::ostream* os) { *os << "from " << c.from << " to " << c.to; }

class FlipEdge : public ::testing::TestWithParam<ParallelFlip> {};

// Two parallel edges join 0 and 1, so the end numbers alone do not say which is meant. The pick
// must be the same from both ends, and both halves of the chosen edge must change together.
TEST_P(FlipEdge, ParallelPairAddedLastIsFlippedFromEitherEnd) {
    OwnedGraph graph = graphFromText("p 2 2\na 1 2\na 1 2\n");
    beginPhase(graph.get());
    // Edge lists are headed by the edge added last, so the head is the second line of the text and
    // next is the first.
    const HalfEdge* newer = graph->vertices[0].edges;
    const HalfEdge* older = newer->next;
    EXPECT_TRUE(engine().flipEdge(graph.get(), GetParam().from, GetParam().to));
    EXPECT_TRUE(newer->matched && newer->twin->matched) << "the pair added last is matched";
    EXPECT_FALSE(older->matched || older->twin->matched) << "the older parallel edge must stay unmatched";
    EXPECT_EQ(matchingViolation(graph.get()), "");
}

// The suffix uses only from, which is enough because the two cases differ in it: From0 and From1.
INSTANTIATE_TEST_SUITE_P(BothEnds, FlipEdge, ::testing::Values(ParallelFlip{0, 1}, ParallelFlip{1, 0}),
                         [](const auto& info) { return "From" + std::to_string(info.param.from); });

}  // namespace
}  // namespace kelpor::testing
