#include "graph/Storage.h"

#include <cstdlib>
#include <limits>

namespace kelpor {
namespace {

class HeapAllocator final : public BlockAllocator {
public:
    void* allocate(std::size_t bytes) override {
        // calloc(0) may return null; a zero-byte request must still succeed.
        return std::calloc(bytes == 0 ? 1 : bytes, 1);
    }
    void release(void* block) noexcept override { std::free(block); }
};

HeapAllocator heapAllocator;
BlockAllocator* installed = &heapAllocator;
OutOfMemoryHandler outOfMemoryHandler = nullptr;
std::int64_t allocationsBeforeFailure = -1;
std::int64_t liveBlocks = 0;

bool injectedFailureDue() {
    if (allocationsBeforeFailure < 0) return false;
    if (allocationsBeforeFailure == 0) {
        allocationsBeforeFailure = -1;
        return true;
    }
    --allocationsBeforeFailure;
    return false;
}

[[noreturn]] void reportExhaustion() {
    if (outOfMemoryHandler != nullptr) outOfMemoryHandler();
    throw OutOfMemory();
}

void releaseEdges(Vertex& vertex) noexcept {
    HalfEdge* h = vertex.edges;
    while (h != nullptr) {
        HalfEdge* next = h->next;
        releaseBlock(h);
        h = next;
    }
}

void releaseBucket(SearchItem* item) noexcept {
    while (item != nullptr) {
        SearchItem* next = item->next;
        releaseBlock(item);
        item = next;
    }
}

void releaseEngineCache(EngineCache* cache) noexcept {
    if (cache == nullptr) return;
    releaseBlock(cache->mates);
    releaseBlock(cache->phaseBlooms);
    releaseBlock(cache->reached);
    releaseBlock(cache);
}

}  // namespace

BlockAllocator& currentAllocator() { return *installed; }

BlockAllocator* installAllocator(BlockAllocator* allocator) {
    BlockAllocator* previous = installed;
    installed = allocator != nullptr ? allocator : &heapAllocator;
    return previous;
}

OutOfMemoryHandler setOutOfMemoryHandler(OutOfMemoryHandler handler) {
    OutOfMemoryHandler previous = outOfMemoryHandler;
    outOfMemoryHandler = handler;
    return previous;
}

void* allocZeroed(std::uint64_t count, std::uint64_t size) {
    constexpr std::uint64_t limit = std::numeric_limits<std::size_t>::max() / 2;
    if (size != 0 && count > limit / size) reportExhaustion();
    if (injectedFailureDue()) reportExhaustion();
    void* block = installed->allocate(static_cast<std::size_t>(count * size));
    if (block == nullptr) reportExhaustion();
    ++liveBlocks;
    return block;
}

void releaseBlock(void* block) noexcept {
    if (block == nullptr) return;
    --liveBlocks;
    installed->release(block);
}

void failAllocationAfter(std::int64_t k) { allocationsBeforeFailure = k; }

std::int64_t liveBlockCount() { return liveBlocks; }

GraphData* createGraph(std::uint32_t vertexCount, std::uint32_t edgeCount) {
    auto* graph = allocRecord<GraphData>();
    graph->vertexCount = vertexCount;
    graph->edgeCount = edgeCount;
    try {
        graph->vertices = allocArray<Vertex>(vertexCount);
        graph->buckets = allocArray<SearchItem*>(vertexCount);
    } catch (...) {
        freeGraph(graph);
        throw;
    }
    return graph;
}

void addEdge(GraphData* graph, std::uint32_t u, std::uint32_t v) {
    auto* a = allocRecord<HalfEdge>();
    HalfEdge* b;
    try {
        b = allocRecord<HalfEdge>();
    } catch (...) {
        releaseBlock(a);
        throw;
    }
    Vertex& from = graph->vertices[u - 1];
    a->next = from.edges;
    from.edges = a;
    a->twin = b;
    a->target = static_cast<std::int32_t>(v - 1);

    Vertex& to = graph->vertices[v - 1];
    b->next = to.edges;
    to.edges = b;
    b->twin = a;
    b->target = static_cast<std::int32_t>(u - 1);
}

void freeGraph(GraphData* graph) noexcept {
    if (graph == nullptr) return;
    const std::uint32_t n = graph->vertices != nullptr ? graph->vertexCount : 0;
    for (std::uint32_t i = 0; i < n; ++i) releaseEdges(graph->vertices[i]);
    releaseBlock(graph->vertices);
    for (BloomRecord* r = graph->blooms; r != nullptr;) {
        BloomRecord* next = r->next;
        releaseBlock(r);
        r = next;
    }
    if (graph->buckets != nullptr) {
        for (std::uint32_t level = 0; level < graph->vertexCount; ++level) {
            releaseBucket(graph->buckets[level]);
        }
    }
    releaseBlock(graph->buckets);
    releaseBlock(graph->positions);
    releaseEngineCache(graph->engineCache);
    releaseBlock(graph);
}

void clearVisitMarks(GraphData* graph) noexcept {
    for (std::uint32_t i = 0; i < graph->vertexCount; ++i) {
        Vertex& vertex = graph->vertices[i];
        vertex.visited = 0;
        for (HalfEdge* h = vertex.edges; h != nullptr; h = h->next) h->visited = 0;
    }
}

}  // namespace kelpor
