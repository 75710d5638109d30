// Allocation, edge insertion and release of graph records.
//
// Every record, array and list node of a graph and of the engine comes from
// allocZeroed and goes back through releaseBlock. The many small records of
// a graph (half-edges, bloom records, search items, path nodes) come from
// the graph's own Arena; arrays and working stacks from the heap. Both go
// through a replaceable BlockAllocator, so that tests can count blocks and
// make the k-th allocation fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "graph/Arena.h"
#include "graph/Records.h"

namespace kelpor {

// Thrown after the out-of-memory handler has run: the operation that asked
// for the block must not go on.
class OutOfMemory : public std::bad_alloc {
public:
    const char* what() const noexcept override { return "out of memory"; }
};

class BlockAllocator {
public:
    virtual ~BlockAllocator() = default;
    // A zero-filled block of `bytes` bytes, or null when memory is exhausted.
    virtual void* allocate(std::size_t bytes) = 0;
    virtual void release(void* block) noexcept = 0;
};

// The allocator in force in the calling thread; the default is the C heap
// for arrays and the arena's pools for small records. An installed one
// serves every request its thread makes, small records included, and a
// block goes back through the allocator that gave it.
BlockAllocator& currentAllocator();
// Installs `allocator` for the calling thread (null restores the default)
// and returns the previous one.
BlockAllocator* installAllocator(BlockAllocator* allocator);

using OutOfMemoryHandler = void (*)();
// The front end's reaction to exhaustion (show a window, or print and exit),
// for the whole process: set it before starting threads. Returns the
// previous handler.
OutOfMemoryHandler setOutOfMemoryHandler(OutOfMemoryHandler handler);

// count * size zeroed bytes. A product that does not fit in memory's address
// range counts as exhaustion: the handler runs, then OutOfMemory is thrown.
// A request of zero bytes returns a valid block.
void* allocZeroed(std::uint64_t count, std::uint64_t size);
void releaseBlock(void* block) noexcept;
// The same for a block of the arena's: small ones come from its pools.
void* allocZeroed(Arena& arena, std::uint64_t count, std::uint64_t size);
void releaseBlock(Arena& arena, void* block) noexcept;

template <class T>
T* allocRecord() {
    return static_cast<T*>(allocZeroed(1, sizeof(T)));
}

template <class T>
T* allocRecord(Arena& arena) {
    return static_cast<T*>(allocZeroed(arena, 1, sizeof(T)));
}

template <class T>
T* allocArray(std::uint64_t count) {
    return static_cast<T*>(allocZeroed(count, sizeof(T)));
}

// Half-edges come from a space of their own, where a 32-bit link reaches
// every one (see EdgeLink). A run of `count` zeroed half-edges, with the
// exhaustion rules and the accounting of allocZeroed; it goes back whole.
HalfEdge* allocHalfEdges(Arena& arena, std::uint64_t count);
void releaseHalfEdges(Arena& arena, HalfEdge* run, std::uint64_t count) noexcept;
// Bloom records likewise have a space of their own (see BloomLink).
BloomRecord* allocBloomRecord(Arena& arena);
void releaseBloomRecord(Arena& arena, BloomRecord* record) noexcept;

// A slot of that space that is no half-edge and is never handed out, for a
// link that must say "past the end of a list".
HalfEdge* reserveListEndMark();
inline HalfEdge* listEndMark() { return halfEdgeSlots != nullptr ? halfEdgeSlots + 1 : reserveListEndMark(); }

// Fault injection: failAllocationAfter(k) lets k more allocations of the
// calling thread succeed and makes its next one fail, once. Negative disarms it.
void failAllocationAfter(std::int64_t k);
// Blocks the calling thread was handed minus those it released: a block
// taken in one thread and released in another counts up in the first and
// down in the second.
std::int64_t liveBlockCount();

// Standard-library allocator over allocZeroed, so that the engine's working
// stacks obey the same exhaustion rules as its records.
template <class T>
struct ZeroedAllocator {
    using value_type = T;
    ZeroedAllocator() = default;
    template <class U>
    ZeroedAllocator(const ZeroedAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return allocArray<T>(n); }
    void deallocate(T* p, std::size_t) noexcept { releaseBlock(p); }
    template <class U>
    bool operator==(const ZeroedAllocator<U>&) const noexcept { return true; }
};

// A graph of `vertexCount` vertices with no edges and empty buckets.
// Releases what it built if memory runs out part-way.
GraphData* createGraph(std::uint32_t vertexCount, std::uint32_t edgeCount);

// Adds the undirected edge u-v; u and v are 1-based and lie in 1 .. n.
void addEdge(GraphData* graph, std::uint32_t u, std::uint32_t v);
// The same on two list heads held apart from the vertices: headU is u's
// adjacency list, headV is v's (the same head for a self-loop).
void addEdgeAt(Arena& arena, EdgeLink& headU, EdgeLink& headV, std::uint32_t u, std::uint32_t v);

// The graph of `edgeCount` edges whose 1-based ends are ends[2k], ends[2k+1],
// built as if by addEdge in that order. Every end must lie in 1 .. n.
// Releases what it built if memory runs out part-way.
GraphData* buildGraph(std::uint32_t vertexCount, const std::uint32_t* ends, std::uint32_t edgeCount);

void freeGraph(GraphData* graph) noexcept;
// Releases every record on the graph's blooms list and empties it. The
// engine calls it at each phase's reset, when no vertex refers to them.
void releaseBlooms(GraphData* graph) noexcept;

// Clears `visited` on every vertex and half-edge; nothing else.
void clearVisitMarks(GraphData* graph) noexcept;

}  // namespace kelpor
