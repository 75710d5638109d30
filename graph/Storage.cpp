#include "graph/Storage.h"

#include <cstdint>

namespace kelpor {

namespace {

void releaseBucket(Arena& arena, SearchItem* item) noexcept {
    while (item != nullptr) {
        SearchItem* next = item->next;
        releaseBlock(arena, item);
        item = next;
    }
}

}  // namespace

GraphData* createGraph(std::uint32_t vertexCount, std::uint32_t edgeCount) {
    Arena* arena = newArena();
    GraphData* graph;
    try {
        graph = allocRecord<GraphData>(*arena);
    } catch (...) {
        delete arena;
        throw;
    }
    graph->arena = arena;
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

void addEdgeAt(Arena& arena, EdgeLink& headU, EdgeLink& headV, std::uint32_t u, std::uint32_t v) {
    HalfEdge* a = allocHalfEdges(arena, 1);
    HalfEdge* b;
    try {
        b = allocHalfEdges(arena, 1);
    } catch (...) {
        releaseHalfEdges(arena, a, 1);
        throw;
    }
    a->next = headU;
    headU = a;
    a->twin = b;
    a->target = static_cast<std::int32_t>(v - 1);

    b->next = headV;
    headV = b;
    b->twin = a;
    b->target = static_cast<std::int32_t>(u - 1);
}

void addEdge(GraphData* graph, std::uint32_t u, std::uint32_t v) {
    addEdgeAt(*graph->arena, graph->vertices[u - 1].edges, graph->vertices[v - 1].edges, u, v);
}

namespace {

// Half-edge slots are numbered vertex by vertex. runEnd[v] starts as the
// slot just past v's run; placing the halves counts it down to the run's
// first slot.
std::uint32_t* runEnds(std::uint32_t n, const std::uint32_t* ends, std::uint32_t edgeCount) {
    auto* runEnd = allocArray<std::uint32_t>(n);
    for (std::uint64_t k = 0; k < 2 * std::uint64_t{edgeCount}; ++k) ++runEnd[ends[k] - 1];
    std::uint32_t total = 0;
    for (std::uint32_t v = 0; v < n; ++v) {
        total += runEnd[v];
        runEnd[v] = total;
    }
    return runEnd;
}

// An edge read later sits nearer the head, so filling each run from its
// back in file order gives the lists addEdge would build, a self-loop's
// second half in front of its first.
//
// Both halves land at random places in a large block: the slots of the
// edges a little ahead are fetched early, so that the misses overlap.
void placeHalves(HalfEdge* block, std::uint32_t* runEnd, const std::uint32_t* ends, std::uint32_t edgeCount) {
    constexpr std::uint32_t kAhead = 16;
    for (std::uint32_t k = 0; k < edgeCount; ++k) {
        if (k + 2 * kAhead < edgeCount) {
            __builtin_prefetch(&runEnd[ends[2 * (k + 2 * kAhead)] - 1]);
            __builtin_prefetch(&runEnd[ends[2 * (k + 2 * kAhead) + 1] - 1]);
        }
        if (k + kAhead < edgeCount) {
            __builtin_prefetch(&block[runEnd[ends[2 * (k + kAhead)] - 1] - 1], 1);
            __builtin_prefetch(&block[runEnd[ends[2 * (k + kAhead) + 1] - 1] - 1], 1);
        }
        const std::uint32_t u = ends[2 * k] - 1;
        const std::uint32_t v = ends[2 * k + 1] - 1;
        HalfEdge* a = &block[--runEnd[u]];
        HalfEdge* b = &block[--runEnd[v]];
        a->twin = b;
        a->target = static_cast<std::int32_t>(v);
        b->twin = a;
        b->target = static_cast<std::int32_t>(u);
    }
}

void linkRuns(GraphData* graph, const std::uint32_t* runStart) {
    HalfEdge* block = graph->edgeBlock;
    const std::uint64_t total = graph->edgeBlockCount;
    for (std::uint32_t v = 0; v < graph->vertexCount; ++v) {
        const std::uint64_t start = runStart[v];
        const std::uint64_t end = v + 1 < graph->vertexCount ? runStart[v + 1] : total;
        if (start == end) continue;
        for (std::uint64_t p = start; p + 1 < end; ++p) block[p].next = &block[p + 1];
        graph->vertices[v].edges = &block[start];
    }
}

bool inEdgeBlock(const GraphData* graph, const HalfEdge* h) {
    // Every half-edge lies in the one slot range, so the addresses compare.
    return h >= graph->edgeBlock && h < graph->edgeBlock + graph->edgeBlockCount;
}

void releaseEdges(const GraphData* graph, Vertex& vertex) noexcept {
    HalfEdge* h = vertex.edges;
    while (h != nullptr) {
        HalfEdge* next = h->next;
        if (!inEdgeBlock(graph, h)) releaseHalfEdges(*graph->arena, h, 1);
        h = next;
    }
}

}  // namespace

// Every list lies in one run of consecutive half-edges, so that walking a
// vertex's list, the engine's most frequent step, reads memory in sequence.
GraphData* buildGraph(std::uint32_t vertexCount, const std::uint32_t* ends, std::uint32_t edgeCount) {
    GraphData* graph = createGraph(vertexCount, edgeCount);
    std::uint32_t* runEnd = nullptr;
    try {
        runEnd = runEnds(vertexCount, ends, edgeCount);
        graph->edgeBlock = allocHalfEdges(*graph->arena, 2 * std::uint64_t{edgeCount});
        graph->edgeBlockCount = 2 * std::uint64_t{edgeCount};
    } catch (...) {
        releaseBlock(runEnd);
        freeGraph(graph);
        throw;
    }
    placeHalves(graph->edgeBlock, runEnd, ends, edgeCount);
    linkRuns(graph, runEnd);
    releaseBlock(runEnd);
    return graph;
}

void freeGraph(GraphData* graph) noexcept {
    if (graph == nullptr) return;
    const std::uint32_t n = graph->vertices != nullptr ? graph->vertexCount : 0;
    for (std::uint32_t i = 0; i < n; ++i) releaseEdges(graph, graph->vertices[i]);
    releaseHalfEdges(*graph->arena, graph->edgeBlock, graph->edgeBlockCount);
    releaseBlock(graph->vertices);
    releaseBlooms(graph);
    if (graph->buckets != nullptr) {
        for (std::uint32_t level = 0; level < graph->vertexCount; ++level) {
            releaseBucket(*graph->arena, graph->buckets[level]);
        }
    }
    releaseBlock(graph->buckets);
    releaseBlock(graph->positions);
    Arena* arena = graph->arena;
    releaseBlock(*arena, graph);
    delete arena;
}

void releaseBlooms(GraphData* graph) noexcept {
    for (BloomRecord* r = graph->blooms; r != nullptr;) {
        BloomRecord* next = r->next;
        releaseBloomRecord(*graph->arena, r);
        r = next;
    }
    graph->blooms = nullptr;
}

void clearVisitMarks(GraphData* graph) noexcept {
    for (std::uint32_t i = 0; i < graph->vertexCount; ++i) {
        Vertex& vertex = graph->vertices[i];
        vertex.visited = 0;
        for (HalfEdge* h = vertex.edges; h != nullptr; h = h->next) h->visited = 0;
    }
}

}  // namespace kelpor
