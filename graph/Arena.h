// The memory of one graph's small records. Every arena has pools and record
// slots of its own, so that graphs worked in different threads share nothing
// that changes; the address ranges they come from are shared, placed once
// per process, grown as the graphs need, and handed to arenas in chunks
// under a lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "graph/Records.h"

namespace kelpor {

// Arenas claim the shared ranges in pieces of this size, aligned to it, so
// that a piece given back frees whole large pages.
inline constexpr std::size_t kArenaChunkBytes = std::size_t{1} << 21;

// Blocks of up to 64 bytes, carved from slabs of one size class each, with a
// free list per class. A slab is a chunk of the shared slab range; the
// range's class table tells a slab block, its class and the pools that hold
// its slab by address alone, so small blocks need no header, and one
// released through another graph's arena still goes home.
//
// When every small block has come back, the arena's slabs are carved again
// from the first one on: the next records then lie in the order they are
// made, instead of scattered along free lists.
class SmallPools {
public:
    static constexpr std::size_t kGrain = 8;
    static constexpr std::size_t kClasses = 8;

    SmallPools() = default;
    SmallPools(const SmallPools&) = delete;
    SmallPools& operator=(const SmallPools&) = delete;
    ~SmallPools();

    // A zeroed block of `bytes` (1 .. 64), or null when no slab is left.
    void* allocate(std::size_t bytes);
    // False, leaving it alone, when `block` is no slab block.
    bool release(void* block) noexcept;

private:
    struct FreeBlock {
        FreeBlock* next;
    };
    struct Carving {
        char* next = nullptr;
        std::size_t left = 0;
    };

    void takeBack(FreeBlock* block, std::size_t sizeClass) noexcept;
    void* takeFree(std::size_t sizeClass);
    void* carve(std::size_t sizeClass);
    bool nextSlab(std::size_t sizeClass, Carving& carving);
    void rewind() noexcept;

    FreeBlock* free_[kClasses] = {};
    Carving carving_[kClasses];
    std::uint64_t live_ = 0;
    std::vector<std::uint32_t> slabs_;  // claimed, in the order claimed
    std::size_t slabsCarved_ = 0;       // of slabs_, since the last rewind
};

// The slots of one record kind (half-edges, bloom records), taken from
// chunks of the kind's shared range, so that a 32-bit slot number decodes
// against the range's base with no arena at hand. Single slots that come
// back are reused last in, first out, through a list threaded through the
// slots themselves; runs are reused first fit. When every slot is back,
// carving starts again from the first chunk.
template <class T, T** Slots, bool kHugePages>
class SlotSpace {
public:
    SlotSpace() = default;
    SlotSpace(const SlotSpace&) = delete;
    SlotSpace& operator=(const SlotSpace&) = delete;
    ~SlotSpace();

    // A run of `count` zeroed slots, or null when the shared range is spent.
    T* allocate(std::uint64_t count);
    void release(T* run, std::uint64_t count) noexcept;

private:
    static_assert(sizeof(T) >= sizeof(std::uint32_t), "a free slot holds the next one's number");
    // Consecutive chunks of the shared range and the slots wholly inside them.
    struct Extent {
        std::uint32_t firstChunk;
        std::uint32_t chunks;
        std::uint64_t first;
        std::uint64_t end;
        std::uint64_t next;      // carving goes on here
        std::uint64_t zeroFrom;  // slots from here on are as the range gave them: zero
        bool hugePages;
    };
    struct Run {
        std::uint64_t first;
        std::uint64_t count;
    };

    bool takeFree(std::uint64_t count, std::uint64_t& first);
    bool carve(std::uint64_t count, std::uint64_t& first);
    bool claimExtent(std::uint64_t count);
    void keepFreeRun(std::uint64_t first, std::uint64_t count) noexcept;
    void rewind() noexcept;

    std::vector<Extent> extents_;
    std::size_t carving_ = 0;  // the extent carved from
    std::uint64_t live_ = 0;
    std::uint32_t freeSingle_ = 0;  // 0: none
    std::vector<Run> freeRuns_;
};

// Half-edges are many and visited at random: large pages cover a large
// graph's with few address-cache entries. Bloom records last one phase and
// are few beside them.
using HalfEdgeSpace = SlotSpace<HalfEdge, &halfEdgeSlots, true>;
using BloomSpace = SlotSpace<BloomRecord, &bloomSlots, false>;

// A block taken from an arena goes back to the same arena; the functions of
// Storage.h reach its parts. Destroying it gives its chunks back to the
// shared ranges, where other arenas take them up.
class Arena {
public:
    Arena();
    ~Arena();
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

private:
    friend struct ArenaParts;
    SmallPools small_;
    HalfEdgeSpace halfEdges_;
    BloomSpace blooms_;
};

// An arena on the heap, for a graph to own; running out of memory for it is
// exhaustion, as for allocZeroed.
Arena* newArena();

}  // namespace kelpor
