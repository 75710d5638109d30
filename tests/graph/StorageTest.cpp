// Records and storage: list order, twins, release and the allocator's rules.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "graph/Storage.h"
#include "tests/support/TestGraphs.h"

namespace kelpor::testing {
namespace {

// addEdge takes vertex numbers from 1, while storage and adjacency() count from 0, so edge 1-2
// joins vertices[0] and vertices[1]. Edge 1-3 comes second and goes in front, which makes vertex
// 0's list {2, 1}.
TEST(AddEdge, PutsNewHalfEdgesAtTheHeadOfBothLists) {
    OwnedGraph graph(createGraph(3, 2));
    addEdge(graph.get(), 1, 2);
    addEdge(graph.get(), 1, 3);
    EXPECT_EQ(adjacency(graph.get(), 0), (std::vector<std::int32_t>{2, 1}));
    EXPECT_EQ(adjacency(graph.get(), 1), (std::vector<std::int32_t>{0}));
    EXPECT_EQ(adjacency(graph.get(), 2), (std::vector<std::int32_t>{0}));
    const HalfEdge* h = graph->vertices[0].edges;
    EXPECT_EQ(h->twin->twin, h) << "twins point at each other";
    // The head of vertex 0's list is its half of the newest edge, 1-3, and vertex 2 has no other
    // edge, so the twin must be the head there.
    EXPECT_EQ(h->twin, graph->vertices[2].edges);
}

// Both halves of a loop hang in the list of the same vertex and both have that vertex as target,
// so the list has exactly two entries. The assertions stop the test before a null half-edge is
// followed.
TEST(AddEdge, SelfLoopGivesTwoTwinHalvesInOneList) {
    OwnedGraph graph(createGraph(2, 1));
    addEdge(graph.get(), 2, 2);
    const HalfEdge* b = graph->vertices[1].edges;
    ASSERT_NE(b, nullptr);
    const HalfEdge* a = b->next;
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->next, nullptr);
    EXPECT_EQ(a->target, 1);
    EXPECT_EQ(b->target, 1);
    EXPECT_EQ(a->twin, b);
    EXPECT_EQ(b->twin, a);
}

// Each vertex's list as (target, the twin's owner's position of it): what
// addEdge's order and twins look like from outside.
std::vector<std::vector<std::pair<std::int32_t, std::int32_t>>> listsWithTwins(const GraphData* graph) {
    std::vector<std::vector<std::pair<std::int32_t, std::int32_t>>> lists(graph->vertexCount);
    for (std::uint32_t v = 0; v < graph->vertexCount; ++v) {
        for (const HalfEdge* h = graph->vertices[v].edges; h != nullptr; h = h->next) {
            std::int32_t position = 0;
            // Counts the steps from the head of the target's list to the twin. The twin is the
            // loop's only stop, so it must lie in that list. After edges 1-2 and 1-3, vertex 1
            // gives (0, 1), because its twin stands second in vertex 0's list {2, 1}.
            for (const HalfEdge* e = graph->vertices[h->target].edges; e != h->twin; e = e->next) ++position;
            lists[v].push_back({h->target, position});
        }
    }
    return lists;
}

// One list of edges for both ways of building. The ends are flat pairs numbered from 1: edge k is
// ends[2k] and ends[2k + 1], so {1, 2, 2, 3} is 1-2 and then 2-3.
struct BuildCase {
    const char* name;
    std::uint32_t n;
    std::vector<std::uint32_t> ends;
};

// GoogleTest finds this overload by the argument's type and prints the case's name in messages in
// place of its raw bytes.
void PrintTo(const BuildCase& c, std::ostream* os) { *os << c.name; }

class BuildGraph : public ::testing::TestWithParam<BuildCase> {};

// Builds the same edges twice, one by one and in one call, and compares the results by list
// positions, since the half-edges of two graphs have different addresses.
TEST_P(BuildGraph, GivesTheListsAndTwinsAddEdgeGives) {
    const BuildCase& c = GetParam();
    const auto m = static_cast<std::uint32_t>(c.ends.size() / 2);
    OwnedGraph byEdge(createGraph(c.n, m));
    for (std::uint32_t k = 0; k < m; ++k) addEdge(byEdge.get(), c.ends[2 * k], c.ends[2 * k + 1]);
    // In the case without edges m is 0 and data() of the empty vector may be null, so this also
    // covers a call that has no ends to read.
    OwnedGraph built(buildGraph(c.n, c.ends.data(), m));
    EXPECT_EQ(listsWithTwins(built.get()), listsWithTwins(byEdge.get()));
    // The comparison above follows a twin link in one direction only. This loop checks the way
    // back, and that the twin's target is the vertex whose list is being walked.
    for (std::uint32_t v = 0; v < c.n; ++v) {
        for (const HalfEdge* h = built->vertices[v].edges; h != nullptr; h = h->next) {
            EXPECT_EQ(h->twin->twin, h) << "vertex " << v;
            EXPECT_EQ(static_cast<std::uint32_t>(h->twin->target), v) << "a twin leads back to its owner";
        }
    }
}

// Loops and parallel edges are the cases where the order of halves within one list is easiest to
// get wrong. The last argument turns each case's name into the test's suffix, so the names must be
// unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Shapes, BuildGraph,
    ::testing::Values(BuildCase{"no_edges", 3, {}}, BuildCase{"path", 3, {1, 2, 2, 3}},
                      BuildCase{"star_in_file_order", 4, {1, 2, 1, 3, 4, 1}},
                      BuildCase{"self_loops", 2, {2, 2, 1, 2, 2, 2}},
                      BuildCase{"parallel_edges", 3, {1, 2, 2, 1, 1, 2, 3, 3}},
                      BuildCase{"isolated_last_vertex", 5, {1, 2, 3, 4, 2, 3}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BuildGraph, EdgesAddedLaterAreReleasedWithTheBlock) {
    // The count is taken before the graph exists, and the inner scope destroys the graph before
    // the second count, so the two are equal only if nothing stays allocated.
    const std::int64_t before = liveBlockCount();
    {
        const std::uint32_t ends[] = {1, 2, 2, 3};
        OwnedGraph graph(buildGraph(3, ends, 2));
        // This edge comes after buildGraph has laid out its own two, so the graph now holds
        // half-edges from two sources and freeing must cover both. It also goes to the head of
        // vertex 0's list, ahead of the half leading to vertex 1.
        addEdge(graph.get(), 3, 1);
        EXPECT_EQ(adjacency(graph.get(), 0), (std::vector<std::int32_t>{2, 1}));
    }
    EXPECT_EQ(liveBlockCount(), before);
}

// Dirties a flag and a link, gives the run back and takes one of the same length. The new run may
// lie anywhere; what counts is that it reads as zero and does not start at the half-edge still
// held.
TEST(HalfEdgeSpace, ReusedHalfEdgesComeBackZeroed) {
    Arena arena;
    HalfEdge* first = allocHalfEdges(arena, 3);
    first[1].matched = 1;
    first[2].next = &first[0];
    releaseHalfEdges(arena, first, 3);
    HalfEdge* other = allocHalfEdges(arena, 1);  // keeps the space from starting over
    HalfEdge* again = allocHalfEdges(arena, 3);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(again[k].matched, 0);
        EXPECT_EQ(again[k].next, nullptr);
    }
    EXPECT_NE(again, other);
    EXPECT_NE(listEndMark(), other) << "the end mark is never handed out";
    EXPECT_NE(listEndMark(), nullptr);
    releaseHalfEdges(arena, again, 3);
    releaseHalfEdges(arena, other, 1);
}

TEST(BloomSpace, ReleasedRecordsComeBackZeroedAndLinksReadBack) {
    Arena arena;
    // The arena is still alive at the second count, so the count has to fall back through the
    // releases alone, without help from the arena's destructor.
    const std::int64_t before = liveBlockCount();
    BloomRecord* first = allocBloomRecord(arena);
    BloomRecord* second = allocBloomRecord(arena);
    second->bloom = 9;
    // The record is given back with its number and link still set, so a slot handed out again
    // without being cleared would show 9 and a link to first.
    second->next = first;
    // The field is a link and not a plain pointer; the cast decodes it to an address that can be
    // compared.
    EXPECT_EQ(static_cast<BloomRecord*>(second->next), first);
    releaseBloomRecord(arena, second);
    BloomRecord* again = allocBloomRecord(arena);
    EXPECT_EQ(again, second) << "the last record back is the first out";
    EXPECT_EQ(again->bloom, 0u);
    EXPECT_EQ(again->next, nullptr);
    releaseBloomRecord(arena, again);
    releaseBloomRecord(arena, first);
    EXPECT_EQ(liveBlockCount(), before);
    EXPECT_EQ(sizeof(BloomRecord), 16u) << "three numbers and a 32-bit link";
}

TEST(EdgeLink, ReadsBackTheHalfEdgeItWasGiven) {
    Arena arena;
    HalfEdge* run = allocHalfEdges(arena, 2);
    EdgeLink link = nullptr;
    // A null link has to decode to a null pointer, not to the start of the range that links are
    // counted from, because list walks stop at null.
    EXPECT_EQ(static_cast<HalfEdge*>(link), nullptr);
    link = &run[1];
    EXPECT_EQ(static_cast<HalfEdge*>(link), &run[1]);
    // Checks the same encoding inside a record: the twin field has to lead to the second half-edge
    // of the run, where 7 is then written.
    run[0].twin = &run[1];
    run[1].target = 7;
    EXPECT_EQ(run[0].twin->target, 7);
    EXPECT_EQ(sizeof(EdgeLink), 4u) << "a link is half an address";
    releaseHalfEdges(arena, run, 2);
}

TEST(CreateGraph, EmptyGraphHasValidEmptyArrays) {
    int handlerCalls = 0;
    // The handler is a lambda without captures, so it reaches the local counter through a static
    // pointer. The pointer is set before the handler is installed.
    static int* calls;
    calls = &handlerCalls;
    OutOfMemoryHandler previous = setOutOfMemoryHandler([] { ++*calls; });
    OwnedGraph graph(createGraph(0, 0));
    // The former handler goes back before the checks, so that nothing later in the program counts
    // into a local that is gone.
    setOutOfMemoryHandler(previous);
    EXPECT_NE(graph->vertices, nullptr);
    EXPECT_NE(graph->buckets, nullptr);
    EXPECT_EQ(handlerCalls, 0) << "an empty graph is no exhaustion";
}

TEST(FreeGraph, ReleasesEverythingTheGraphOwns) {
    const std::int64_t before = liveBlockCount();
    {
        OwnedGraph graph = graphFromText("p 3 3\na 1 2\na 2 3\na 3 1\n");
        // Hangs one thing of each kind on the graph by hand: an array, a bloom record from the
        // graph's own arena and an item left queued in a bucket. The graph's destructor calls
        // freeGraph at the end of the scope, which must find them all.
        graph->positions = allocArray<Point>(3);
        BloomRecord* record = allocBloomRecord(*graph->arena);
        graph->blooms = record;
        auto* item = allocRecord<SearchItem>(*graph->arena);
        graph->buckets[2] = item;
    }
    EXPECT_EQ(liveBlockCount(), before) << "positions, blooms, queued items and half-edges are released";
}

// One edge gives each of the two vertices exactly one half-edge, so vertex.edges reaches both
// halves. The neighbouring flags are set as well, to show a clear that reaches too far.
TEST(ClearVisitMarks, ClearsOnlyVisitedFlags) {
    OwnedGraph graph = graphFromText("p 2 1\na 1 2\n");
    for (std::uint32_t v = 0; v < 2; ++v) {
        Vertex& vertex = graph->vertices[v];
        vertex.visited = vertex.erased = 1;
        vertex.mark = kRight;
        vertex.edges->visited = vertex.edges->used = vertex.edges->matched = 1;
    }
    clearVisitMarks(graph.get());
    for (std::uint32_t v = 0; v < 2; ++v) {
        const Vertex& vertex = graph->vertices[v];
        EXPECT_EQ(vertex.visited, 0);
        EXPECT_EQ(vertex.edges->visited, 0);
        EXPECT_EQ(vertex.erased, 1) << "erased is left alone";
        EXPECT_EQ(vertex.mark, kRight) << "mark is left alone";
        EXPECT_EQ(vertex.edges->used, 1) << "used is left alone";
        EXPECT_EQ(vertex.edges->matched, 1) << "matched is left alone";
    }
}

// The bytes a record takes, to tell whether two records overlap.
struct Span {
    const char* start;
    std::size_t bytes;
};

// The count is in records, not bytes: spanOf(run, 40) covers 40 * sizeof(HalfEdge) bytes.
template <class T>
Span spanOf(const T* record, std::uint64_t count = 1) {
    return {reinterpret_cast<const char*>(record), static_cast<std::size_t>(count * sizeof(T))};
}

// Where the first overlap of two spans lies, or "" when none do.
std::string firstOverlap(std::vector<Span> spans) {
    // Once the spans are sorted by start, comparing neighbours is enough: if two spans overlap,
    // the earlier one also overlaps the span right after it. The vector is taken by value so that
    // the caller's order stays as it was.
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
    for (std::size_t k = 1; k < spans.size(); ++k) {
        // Spans that only touch are fine: 8 bytes from offset 0 and a span from offset 8 give 8 >
        // 8, which is false. The number reported is a place in the sorted order.
        if (spans[k - 1].start + spans[k - 1].bytes > spans[k].start) return "overlap at span " + std::to_string(k);
    }
    return "";
}

// Small blocks of every size class, single half-edges, a run and bloom
// records, all taken from one arena; given back by release().
struct ArenaRecords {
    explicit ArenaRecords(Arena& owner) : arena(owner) {
        // Sizes 8, 16 and so on up to 64 make eight sizes of 20 blocks, 160 in all, so each size
        // needs several slots and not just the first.
        for (std::size_t bytes = 8; bytes <= 64; bytes += 8) {
            for (int k = 0; k < 20; ++k) blocks.push_back({allocZeroed(arena, 1, bytes), bytes});
        }
        for (int k = 0; k < 50; ++k) singles.push_back(allocHalfEdges(arena, 1));
        run = allocHalfEdges(arena, kRun);
        for (int k = 0; k < 30; ++k) blooms.push_back(allocBloomRecord(arena));
    }

    // Lists what was asked for, not what the arena may have rounded it up to, so an overlap found
    // here lies in bytes a caller may write.
    std::vector<Span> spans() const {
        std::vector<Span> all;
        for (auto [block, bytes] : blocks) all.push_back({static_cast<const char*>(block), bytes});
        for (const HalfEdge* h : singles) all.push_back(spanOf(h));
        all.push_back(spanOf(run, kRun));
        for (const BloomRecord* r : blooms) all.push_back(spanOf(r));
        return all;
    }

    // There is no destructor that does this: the test must call it once, while the arena is still
    // alive. Each record goes back through the function of its own kind, and the run with the
    // count it was taken with.
    void release() {
        for (auto [block, bytes] : blocks) releaseBlock(arena, block);
        for (HalfEdge* h : singles) releaseHalfEdges(arena, h, 1);
        releaseHalfEdges(arena, run, kRun);
        for (BloomRecord* r : blooms) releaseBloomRecord(arena, r);
    }

    static constexpr std::uint64_t kRun = 40;
    // Only a reference, so the arena has to outlive this object.
    Arena& arena;
    std::vector<std::pair<void*, std::size_t>> blocks;
    std::vector<HalfEdge*> singles;
    HalfEdge* run;
    std::vector<BloomRecord*> blooms;
};

TEST(Arenas, TwoLiveArenasShareNoSlotAndNoBlock) {
    Arena first;
    Arena second;
    ArenaRecords a(first);
    ArenaRecords b(second);
    // The spans of both arenas are gathered before either gives anything back, so all of them are
    // live at once and an overlap means one slot was handed out twice.
    std::vector<Span> all = a.spans();
    const std::vector<Span> others = b.spans();
    all.insert(all.end(), others.begin(), others.end());
    EXPECT_EQ(firstOverlap(all), "") << "records of two live arenas must not overlap";
    a.release();
    b.release();
}

bool allZero(const void* start, std::size_t bytes) {
    const auto* p = static_cast<const unsigned char*>(start);
    return std::all_of(p, p + bytes, [](unsigned char c) { return c == 0; });
}

TEST(Arenas, ChunksOfADestroyedArenaGoToTheNextOneAndReadAsZero) {
    constexpr std::uint64_t kRun = 1000;
    // Held by pointer so that the arena can be destroyed in the middle of the test.
    auto first = std::make_unique<Arena>();
    HalfEdge* run = allocHalfEdges(*first, kRun);
    BloomRecord* bloom = allocBloomRecord(*first);
    void* block = allocZeroed(*first, 1, 32);
    // Fills every byte with ones so that any byte left uncleared shows later. The cast to void*
    // keeps compilers from warning about raw writes over a class type.
    std::memset(static_cast<void*>(run), 0xFF, kRun * sizeof(HalfEdge));
    std::memset(static_cast<void*>(bloom), 0xFF, sizeof(BloomRecord));
    std::memset(block, 0xFF, 32);
    releaseBlock(*first, block);
    releaseBloomRecord(*first, bloom);
    releaseHalfEdges(*first, run, kRun);
    first.reset();

    // Made only after the first arena is gone; an arena that was alive at the same time would have
    // had to take other chunks.
    Arena second;
    HalfEdge* runAgain = allocHalfEdges(second, kRun);
    BloomRecord* bloomAgain = allocBloomRecord(second);
    // Only the contents of the small block are checked, not its address, unlike the run and the
    // bloom record.
    void* blockAgain = allocZeroed(second, 1, 32);
    EXPECT_EQ(runAgain, run) << "the lowest free chunk is the one given back";
    EXPECT_EQ(bloomAgain, bloom) << "the lowest free chunk is the one given back";
    EXPECT_TRUE(allZero(runAgain, kRun * sizeof(HalfEdge))) << "a chunk claimed again reads as zero";
    EXPECT_TRUE(allZero(bloomAgain, sizeof(BloomRecord))) << "a chunk claimed again reads as zero";
    EXPECT_TRUE(allZero(blockAgain, 32)) << "small blocks are zeroed";
    releaseBlock(second, blockAgain);
    releaseBloomRecord(second, bloomAgain);
    releaseHalfEdges(second, runAgain, kRun);
}

TEST(Arenas, RunLongerThanAChunkIsOneZeroedRun) {
    // As many half-edges as fill three chunks, so the run cannot fit in one. Single half-edges are
    // taken before and after it to show that the space around it is still handed out properly.
    constexpr std::uint64_t kRun = 3 * kArenaChunkBytes / sizeof(HalfEdge);
    Arena arena;
    HalfEdge* single = allocHalfEdges(arena, 1);
    HalfEdge* run = allocHalfEdges(arena, kRun);
    HalfEdge* after = allocHalfEdges(arena, 1);
    EXPECT_TRUE(allZero(run, kRun * sizeof(HalfEdge)));
    // Joins the two ends of the run, a distance of almost three chunks, and reads through the link
    // to prove that both the link and the last slot work.
    run[0].next = &run[kRun - 1];
    run[kRun - 1].target = 5;
    EXPECT_EQ(run[0].next->target, 5) << "a link across the run decodes";
    EXPECT_EQ(firstOverlap({spanOf(single), spanOf(run, kRun), spanOf(after)}), "") << "singles lie outside the run";
    releaseHalfEdges(arena, after, 1);
    releaseHalfEdges(arena, run, kRun);
    releaseHalfEdges(arena, single, 1);
}

// The shared ranges start small and grow at their end: records and links
// made before a growth read back after it, and the new slots are zero.
TEST(Arenas, RecordsMadeBeforeTheRangesGrowKeepTheirAddressesAndLinks) {
    // Each run fills 64 chunks and four are taken, so the half-edges ask for 256 chunks after the
    // early record was made.
    constexpr std::uint64_t kRun = 64 * kArenaChunkBytes / sizeof(HalfEdge);
    Arena arena;
    HalfEdge* early = allocHalfEdges(arena, 1);
    BloomRecord* earlyBloom = allocBloomRecord(arena);
    early->target = 11;
    earlyBloom->bloom = 12;
    std::vector<HalfEdge*> runs;
    for (int k = 0; k < 4; ++k) runs.push_back(allocHalfEdges(arena, kRun));
    std::vector<BloomRecord*> blooms;
    // Three chunks' worth of bloom records, taken one at a time, make the bloom range grow in
    // small steps, where the half-edge runs grow theirs in large ones.
    for (std::uint64_t k = 0; k < 3 * kArenaChunkBytes / sizeof(BloomRecord); ++k) blooms.push_back(allocBloomRecord(arena));
    // The last slot of the last run lies furthest into the newly added space.
    HalfEdge* last = runs.back() + kRun - 1;
    EXPECT_TRUE(allZero(last, sizeof(HalfEdge))) << "slots of a grown range read as zero";
    last->twin = early;
    early->twin = last;
    blooms.back()->next = earlyBloom;
    EXPECT_EQ(last->twin->target, 11) << "a link to a record made before the growth decodes";
    EXPECT_EQ(early->twin, last) << "a link to a record made after the growth decodes";
    EXPECT_EQ(blooms.back()->next->bloom, 12u);
    for (BloomRecord* bloom : blooms) releaseBloomRecord(arena, bloom);
    for (HalfEdge* run : runs) releaseHalfEdges(arena, run, kRun);
    releaseBloomRecord(arena, earlyBloom);
    releaseHalfEdges(arena, early, 1);
}

// A link is decoded without naming an arena, so one made in the first arena must lead to a record
// of the second. Both kinds of record are tried, half-edges in both directions.
TEST(Arenas, LinksBetweenRecordsOfTwoArenasDecode) {
    Arena first;
    Arena second;
    HalfEdge* a = allocHalfEdges(first, 1);
    HalfEdge* b = allocHalfEdges(second, 1);
    a->twin = b;
    b->twin = a;
    a->target = 1;
    b->target = 2;
    EXPECT_EQ(a->twin->target, 2);
    EXPECT_EQ(b->twin->target, 1);
    BloomRecord* r = allocBloomRecord(first);
    BloomRecord* q = allocBloomRecord(second);
    r->next = q;
    q->bloom = 7;
    EXPECT_EQ(r->next->bloom, 7u);
    EXPECT_NE(listEndMark(), a);
    EXPECT_NE(listEndMark(), b);
    releaseBloomRecord(second, q);
    releaseBloomRecord(first, r);
    releaseHalfEdges(second, b, 1);
    releaseHalfEdges(first, a, 1);
}

class AllocatorTest : public ::testing::Test {
protected:
    // The static pointer is aimed at this test's own counter before the handler that uses it is
    // installed.
    void SetUp() override {
        calls = &handlerCalls;
        previous = setOutOfMemoryHandler([] { ++*calls; });
    }
    // Runs after a failed assertion too, so neither a pending injected failure nor the counting
    // handler is carried into the next test.
    void TearDown() override {
        failAllocationAfter(-1);
        setOutOfMemoryHandler(previous);
    }
    static inline int* calls = nullptr;
    int handlerCalls = 0;
    OutOfMemoryHandler previous = nullptr;
};

TEST_F(AllocatorTest, ZeroBytesGiveAValidBlock) {
    void* block = allocZeroed(0, 16);
    EXPECT_NE(block, nullptr);
    releaseBlock(block);
}

TEST_F(AllocatorTest, BlocksAreZeroed) {
    auto* bytes = static_cast<unsigned char*>(allocZeroed(64, 4));
    for (int k = 0; k < 256; ++k) ASSERT_EQ(bytes[k], 0) << "byte " << k;
    releaseBlock(bytes);
}

TEST_F(AllocatorTest, ProductThatWouldOverflowIsExhaustion) {
    // 2^32 * 2^32 wraps to 0 in 64 bits; it must not hand back a small block.
    EXPECT_THROW(allocZeroed(UINT64_C(1) << 32, UINT64_C(1) << 32), OutOfMemory);
    // Twice 2^64 - 1 wraps to 2^64 - 2, so here the wrapped product is huge and not small. Each of
    // the two refusals must call the handler once.
    EXPECT_THROW(allocZeroed(UINT64_MAX, 2), OutOfMemory);
    EXPECT_EQ(handlerCalls, 2);
}

TEST_F(AllocatorTest, RefusedBlockIsExhaustion) {
    struct Refusing final : BlockAllocator {
        void* allocate(std::size_t) override { return nullptr; }
        void release(void*) noexcept override {}
    } refusing;
    // The former allocator is kept and put back before the test ends, since refusing lives on this
    // stack frame. EXPECT is used in between and not ASSERT, so that a miss still reaches the line
    // that restores it.
    BlockAllocator* before = installAllocator(&refusing);
    EXPECT_THROW(allocZeroed(4, 8), OutOfMemory);
    installAllocator(before);
    EXPECT_EQ(handlerCalls, 1);
}

TEST_F(AllocatorTest, InjectedFailureHitsTheKthAllocationOnce) {
    // With 2, two allocations pass and the third throws. The fourth passes again without any
    // reset, which shows that the failure is used up once it has struck.
    failAllocationAfter(2);
    void* first = allocZeroed(1, 8);
    void* second = allocZeroed(1, 8);
    EXPECT_THROW(allocZeroed(1, 8), OutOfMemory);
    void* fourth = allocZeroed(1, 8);
    EXPECT_EQ(handlerCalls, 1);
    for (void* block : {first, second, fourth}) releaseBlock(block);
}

// Runs of half-edges that are never written take address space, not memory.
TEST_F(AllocatorTest, SharedRangeSpentIsExhaustionAndLeavesBothArenasUsable) {
    // Each run has 2^28 half-edges, so 64 of them would be 2^34, while a link of 4 bytes can tell
    // apart only 2^32 values. The loop therefore has to meet the end of the range before its own
    // limit.
    constexpr std::uint64_t kRun = std::uint64_t{1} << 28;
    Arena greedy;
    Arena other;
    // Taken before the range is used up, so that the other arena already holds a chunk with room
    // left in it.
    HalfEdge* held = allocHalfEdges(other, 1);
    std::vector<HalfEdge*> runs;
    bool exhausted = false;
    for (int k = 0; k < 64 && !exhausted; ++k) {
        try {
            runs.push_back(allocHalfEdges(greedy, kRun));
        } catch (const OutOfMemory&) {
            exhausted = true;
        }
    }
    ASSERT_TRUE(exhausted) << "the shared range has an end";
    EXPECT_EQ(handlerCalls, 1);
    HalfEdge* more = allocHalfEdges(other, 1);
    more->twin = held;
    held->target = 3;
    EXPECT_EQ(more->twin->target, 3) << "the other arena goes on in the chunk it holds";
    for (HalfEdge* run : runs) releaseHalfEdges(greedy, run, kRun);
    // The long runs are back by now, so the arena that ran into the limit must be able to serve a
    // small request again.
    HalfEdge* again = allocHalfEdges(greedy, 10);
    again[9].target = 4;
    EXPECT_EQ(again[9].target, 4) << "the greedy arena goes on in its own chunks";
    releaseHalfEdges(greedy, again, 10);
    releaseHalfEdges(other, more, 1);
    releaseHalfEdges(other, held, 1);
}

TEST_F(AllocatorTest, InstalledAllocatorServesEveryRequest) {
    // Counts the calls and passes them on to the allocator that was in place before, so every
    // block is released by the allocator that made it.
    struct Counting final : BlockAllocator {
        int allocations = 0;
        int releases = 0;
        void* allocate(std::size_t bytes) override {
            ++allocations;
            return currentFallback->allocate(bytes);
        }
        void release(void* block) noexcept override {
            ++releases;
            currentFallback->release(block);
        }
        BlockAllocator* currentFallback = nullptr;
    } counting;
    // Read before counting is installed; read afterwards it would name counting itself, and
    // allocate would call itself without end.
    counting.currentFallback = &currentAllocator();
    BlockAllocator* before = installAllocator(&counting);
    { OwnedGraph graph = graphFromText("p 2 1\na 1 2\n"); }
    installAllocator(before);
    EXPECT_EQ(counting.allocations, 5)
        << "the reader's edge ends, graph, vertices, buckets and the list lengths; half-edges have a space of their own";
    EXPECT_EQ(counting.releases, 5);
}

}  // namespace
}  // namespace kelpor::testing
