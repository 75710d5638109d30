#include "graph/Storage.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace kelpor {

HalfEdge* halfEdgeSlots = nullptr;
BloomRecord* bloomSlots = nullptr;

namespace {

class HeapAllocator final : public BlockAllocator {
public:
    void* allocate(std::size_t bytes) override {
        // calloc(0) may return null; a zero-byte request must still succeed.
        return std::calloc(bytes == 0 ? 1 : bytes, 1);
    }
    void release(void* block) noexcept override { std::free(block); }
};

// Reserves as much address space as the system grants, from `largest`
// bytes down by halves to `smallest`: a limit on address space, or a tool
// that watches it, may refuse the largest. Memory backs it only where it is
// written, and it reads as zero. Null, with `bytes` 0, if none is granted.
char* reserveAddressSpace(std::uint64_t largest, std::uint64_t smallest, std::uint64_t& bytes) {
    bytes = 0;
#ifdef __linux__
    for (std::uint64_t size = largest; size >= smallest; size /= 2) {
        void* range = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (range == MAP_FAILED) continue;
        bytes = size;
        return static_cast<char*>(range);
    }
    return nullptr;
#else
    auto* range = static_cast<char*>(std::calloc(smallest, 1));
    if (range != nullptr) bytes = smallest;
    return range;
#endif
}

// Graphs are made of millions of small records of a few sizes. Those come
// from slabs of one size class each, with a free list per class, so that a
// graph is built and released without a heap call per record. The slabs are
// carved in sequence from one reserved range of address space: a block
// inside it is small, and its slab's number gives its class, so small
// blocks need no header. Blocks outside it come from the C heap.
//
// When every small block has come back, the slabs are carved again from the
// first one on: the next graph's records then lie in the order they are
// made, as the first graph's did, instead of scattered along free lists.
class PoolAllocator final : public BlockAllocator {
public:
    void* allocate(std::size_t bytes) override {
        const std::size_t sizeClass = (bytes + kGrain - 1) / kGrain;
        if (sizeClass == 0 || sizeClass > kClasses || !haveRange()) return allocateLarge(bytes);
        void* block = takeFree(sizeClass);
        if (block == nullptr) block = carve(sizeClass);
        if (block == nullptr) return nullptr;
        // A few words: stored directly, cheaper than a call for so few bytes.
        auto* words = static_cast<std::uint64_t*>(block);
        for (std::size_t k = 0; k < sizeClass; ++k) words[k] = 0;
        ++liveSmall_;
        return block;
    }

    void release(void* block) noexcept override {
        const auto offset = reinterpret_cast<std::uintptr_t>(block) - reinterpret_cast<std::uintptr_t>(range_);
        if (range_ == nullptr || offset >= carvedSlabs_ * kSlabBytes) {
            std::free(static_cast<void**>(block)[-2]);
            return;
        }
        const std::size_t sizeClass = slabClass_[offset / kSlabBytes];
        auto* freed = static_cast<FreeBlock*>(block);
        freed->next = free_[sizeClass - 1];
        free_[sizeClass - 1] = freed;
        if (--liveSmall_ == 0) rewind();
    }

private:
    struct FreeBlock {
        FreeBlock* next;
    };
    struct Carving {
        char* next = nullptr;
        std::size_t left = 0;
    };
    static constexpr std::size_t kGrain = 8;
    static constexpr std::size_t kClasses = 8;  // blocks of up to 64 bytes
    // Large blocks start on a cache line, so that a random visit to a
    // record of a line or less costs one miss, not two.
    static constexpr std::size_t kLineBytes = 64;
    static constexpr std::size_t kLargeHeader = 2 * sizeof(void*);
    static constexpr std::size_t kSlabBytes = std::size_t{1} << 21;
    static constexpr std::size_t kRangeSlabs = std::size_t{1} << 15;  // 64 GiB of address space

    // The second word before the block holds the heap pointer to free.
    static void* allocateLarge(std::size_t bytes) {
        constexpr std::size_t extra = kLargeHeader + kLineBytes;
        if (bytes > SIZE_MAX - extra) return nullptr;
        auto* raw = static_cast<char*>(std::calloc(bytes + extra, 1));
        if (raw == nullptr) return nullptr;
        const auto start = reinterpret_cast<std::uintptr_t>(raw) + kLargeHeader;
        auto* block = raw + (kLargeHeader + (kLineBytes - start % kLineBytes) % kLineBytes);
        reinterpret_cast<void**>(block)[-2] = raw;
        adviseHugePages(raw, bytes + extra);
        return block;
    }

    // A graph's large arrays are visited at random; on 4 KiB pages nearly
    // every visit also misses the address cache. Large pages, where the
    // system grants them on request, cover such arrays with a few entries.
    static void adviseHugePages([[maybe_unused]] char* raw, [[maybe_unused]] std::size_t bytes) {
#ifdef __linux__
        constexpr std::uintptr_t kHugePage = std::uintptr_t{1} << 21;
        if (bytes < 2 * kHugePage) return;
        const auto first = (reinterpret_cast<std::uintptr_t>(raw) + kHugePage - 1) & ~(kHugePage - 1);
        const auto last = (reinterpret_cast<std::uintptr_t>(raw) + bytes) & ~(kHugePage - 1);
        if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
    }

    // Reserved on first use; without it every block is a heap block.
    bool haveRange() {
        if (range_ != nullptr) return true;
        if (rangeRefused_) return false;
        std::uint64_t bytes = 0;
        range_ = reserveAddressSpace(kRangeSlabs * kSlabBytes, 64 * kSlabBytes, bytes);
        rangeSlabs_ = bytes / kSlabBytes;
        rangeRefused_ = range_ == nullptr;
        return !rangeRefused_;
    }

    void* takeFree(std::size_t sizeClass) {
        FreeBlock*& freeList = free_[sizeClass - 1];
        FreeBlock* block = freeList;
        if (block != nullptr) freeList = block->next;
        return block;
    }

    // The next slot of the class's slab, moving on to a new slab when it is full.
    void* carve(std::size_t sizeClass) {
        const std::size_t stride = sizeClass * kGrain;
        Carving& carving = carving_[sizeClass - 1];
        if (carving.left < stride && !nextSlab(sizeClass, carving)) return nullptr;
        void* block = carving.next;
        carving.next += stride;
        carving.left -= stride;
        return block;
    }

    bool nextSlab(std::size_t sizeClass, Carving& carving) {
        if (carvedSlabs_ == rangeSlabs_) return false;
        slabClass_[carvedSlabs_] = static_cast<std::uint8_t>(sizeClass);
        carving.next = range_ + carvedSlabs_ * kSlabBytes;
        carving.left = kSlabBytes;
        ++carvedSlabs_;
        return true;
    }

    void rewind() noexcept {
        for (FreeBlock*& list : free_) list = nullptr;
        for (Carving& carving : carving_) carving = Carving{};
        carvedSlabs_ = 0;
    }

    char* range_ = nullptr;
    bool rangeRefused_ = false;
    std::size_t rangeSlabs_ = 0;
    std::size_t carvedSlabs_ = 0;
    std::uint8_t slabClass_[kRangeSlabs] = {};
    FreeBlock* free_[kClasses] = {};
    Carving carving_[kClasses];
    std::uint64_t liveSmall_ = 0;
};

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer every block is a heap block of its own, so that an
// overrun or a use after release is caught.
HeapAllocator defaultAllocator;
#else
PoolAllocator defaultAllocator;
#endif
BlockAllocator* installed = &defaultAllocator;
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

// The slots every record of one kind is carved from (half-edges, bloom
// records): one range of address space, reserved once and backed by memory
// only where it is written, so that a 32-bit slot number links to a record.
// Single slots that come back are reused last in, first out, through a list
// threaded through the slots themselves; runs are reused first fit. When
// every slot is back, carving starts again from the bottom, as the pool's
// slabs do.
template <class T, T** Slots, bool kHugePages>
class SlotSpace {
public:
    // Slot 1: never handed out, for a link that must say "no record, but not none".
    T* mark() {
        if (capacity_ == 0 && !reserve()) return nullptr;
        return *Slots + 1;
    }

    T* allocate(std::uint64_t count) {
        if (capacity_ == 0 && !reserve()) return nullptr;
        std::uint64_t first = 0;
        if (!takeFree(count, first)) {
            if (count > capacity_ - top_) return nullptr;
            first = top_;
            top_ += count;
        }
        T* run = *Slots + first;
        // Slots above the highest ever carved are still as the system gave them: zero.
        if (first < highWater_) std::memset(static_cast<void*>(run), 0, std::min(count, highWater_ - first) * sizeof(T));
        highWater_ = std::max(highWater_, first + count);
        live_ += count;
        return run;
    }

    void release(T* run, std::uint64_t count) noexcept {
        live_ -= count;
        if (live_ == 0) {
            top_ = kFirstSlot;
            freeSingle_ = 0;
            freeRuns_.clear();
            return;
        }
        const auto first = static_cast<std::uint64_t>(run - *Slots);
        if (count == 1) {
            std::memcpy(static_cast<void*>(run), &freeSingle_, sizeof freeSingle_);
            freeSingle_ = static_cast<std::uint32_t>(first);
            return;
        }
        // Out of memory for the bookkeeping only loses the run until the next rewind.
        try {
            freeRuns_.push_back({first, count});
        } catch (...) {
        }
    }

private:
    static_assert(sizeof(T) >= sizeof(std::uint32_t), "a free slot holds the next one's number");
    struct Run {
        std::uint64_t first;
        std::uint64_t count;
    };
    // Slot 0 is "no record"; slot 1 is the mark.
    static constexpr std::uint64_t kFirstSlot = 2;

    // Up to what 32-bit slot numbers reach.
    bool reserve() {
        std::uint64_t bytes = 0;
        char* range = reserveAddressSpace(std::uint64_t{1} << 36, std::uint64_t{1} << 28, bytes);
        if (range == nullptr) return false;
#ifdef __linux__
        if (kHugePages) madvise(range, bytes, MADV_HUGEPAGE);
#endif
        *Slots = reinterpret_cast<T*>(range);
        capacity_ = std::min<std::uint64_t>(bytes / sizeof(T), UINT32_MAX);
        return true;
    }

    bool takeFree(std::uint64_t count, std::uint64_t& first) {
        if (count == 1 && freeSingle_ != 0) {
            first = freeSingle_;
            std::memcpy(&freeSingle_, static_cast<const void*>(*Slots + first), sizeof freeSingle_);
            return true;
        }
        for (Run& run : freeRuns_) {
            if (run.count < count) continue;
            first = run.first;
            run.first += count;
            run.count -= count;
            return true;
        }
        return false;
    }

    std::uint64_t capacity_ = 0;
    std::uint64_t top_ = kFirstSlot;
    std::uint64_t highWater_ = kFirstSlot;
    std::uint64_t live_ = 0;
    std::uint32_t freeSingle_ = 0;  // 0: none
    std::vector<Run> freeRuns_;
};

// Half-edges are many and visited at random: large pages cover them with
// few address-cache entries. Bloom records last one phase and are few
// beside them; on large pages the first would take 2 MiB.
SlotSpace<HalfEdge, &halfEdgeSlots, true> halfEdgeSpace;
SlotSpace<BloomRecord, &bloomSlots, false> bloomSpace;



void releaseBucket(Arena& arena, SearchItem* item) noexcept {
    while (item != nullptr) {
        SearchItem* next = item->next;
        releaseBlock(arena, item);
        item = next;
    }
}


}  // namespace

BlockAllocator& currentAllocator() { return *installed; }

BlockAllocator* installAllocator(BlockAllocator* allocator) {
    BlockAllocator* previous = installed;
    installed = allocator != nullptr ? allocator : &defaultAllocator;
    return previous;
}

OutOfMemoryHandler setOutOfMemoryHandler(OutOfMemoryHandler handler) {
    OutOfMemoryHandler previous = outOfMemoryHandler;
    outOfMemoryHandler = handler;
    return previous;
}

void* allocZeroed(std::uint64_t count, std::uint64_t size) {
    constexpr std::uint64_t limit = std::numeric_limits<std::size_t>::max() / 2;
    std::uint64_t bytes = 0;
    if (__builtin_mul_overflow(count, size, &bytes) || bytes > limit) reportExhaustion();
    if (injectedFailureDue()) reportExhaustion();
    // The default allocator is called as what it is, so that its small-block
    // path inlines: the engine asks for millions of small records.
    void* block = installed == &defaultAllocator ? defaultAllocator.allocate(static_cast<std::size_t>(bytes))
                                                 : installed->allocate(static_cast<std::size_t>(bytes));
    if (block == nullptr) reportExhaustion();
    ++liveBlocks;
    return block;
}

void releaseBlock(void* block) noexcept {
    if (block == nullptr) return;
    --liveBlocks;
    if (installed == &defaultAllocator) {
        defaultAllocator.release(block);
    } else {
        installed->release(block);
    }
}

namespace {

// Slots of a record space obey the exhaustion rules and the accounting of allocZeroed.
template <class Space>
auto* takeSlots(Space& space, std::uint64_t count) {
    if (injectedFailureDue()) reportExhaustion();
    auto* run = space.allocate(count);
    if (run == nullptr) reportExhaustion();
    ++liveBlocks;
    return run;
}

template <class Space, class T>
void returnSlots(Space& space, T* run, std::uint64_t count) noexcept {
    if (run == nullptr) return;
    --liveBlocks;
    space.release(run, count);
}

}  // namespace

void* allocZeroed(Arena&, std::uint64_t count, std::uint64_t size) { return allocZeroed(count, size); }

void releaseBlock(Arena&, void* block) noexcept { releaseBlock(block); }

HalfEdge* allocHalfEdges(Arena&, std::uint64_t count) { return takeSlots(halfEdgeSpace, count); }

void releaseHalfEdges(Arena&, HalfEdge* run, std::uint64_t count) noexcept { returnSlots(halfEdgeSpace, run, count); }

HalfEdge* reserveListEndMark() {
    HalfEdge* mark = halfEdgeSpace.mark();
    if (mark == nullptr) reportExhaustion();
    return mark;
}

BloomRecord* allocBloomRecord(Arena&) { return takeSlots(bloomSpace, 1); }

void releaseBloomRecord(Arena&, BloomRecord* record) noexcept { returnSlots(bloomSpace, record, 1); }

void failAllocationAfter(std::int64_t k) { allocationsBeforeFailure = k; }

std::int64_t liveBlockCount() { return liveBlocks; }

namespace {

// Plain new, so that a program that replaces the allocator sees every request.
Arena* newArena() {
    try {
        return new Arena;
    } catch (const OutOfMemory&) {
        throw;
    } catch (const std::bad_alloc&) {
        reportExhaustion();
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
