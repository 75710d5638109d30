#include "graph/Arena.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

#include "graph/Storage.h"

namespace kelpor {

// Written once, by the reservation below, before any link exists.
HalfEdge* halfEdgeSlots = nullptr;
BloomRecord* bloomSlots = nullptr;

namespace {

constexpr std::uint64_t kChunkBytes = kArenaChunkBytes;

#ifdef __linux__
#ifndef MAP_FIXED_NOREPLACE
#define MAP_FIXED_NOREPLACE 0  // older headers: the address is a hint, checked below
#endif

// `bytes` of address space at `at` exactly, or null when anything is mapped
// there or the system refuses. Memory backs it only where it is written,
// and it reads as zero.
char* mapAt(char* at, std::uint64_t bytes) {
    void* mapped = mmap(at, bytes, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    if (mapped != at) {
        munmap(mapped, bytes);
        return nullptr;
    }
    return at;
}

// The widest stretch of addresses between two mappings of the process.
// Ranges placed in its middle can grow in place: the system maps new
// things next to old ones, and the heap grows up from its far end.
void widestUnmapped(std::uintptr_t& start, std::uintptr_t& end) {
    start = end = 0;
    std::FILE* maps = std::fopen("/proc/self/maps", "r");
    if (maps == nullptr) return;
    char line[512];
    std::uintptr_t previousEnd = 0;
    while (std::fgets(line, sizeof line, maps) != nullptr) {
        unsigned long low = 0;
        unsigned long high = 0;
        if (std::sscanf(line, "%lx-%lx", &low, &high) != 2) continue;
        // Above the last ordinary mapping lies the kernel's half.
        if (std::strstr(line, "[vsyscall]") != nullptr) break;
        if (previousEnd != 0 && low > previousEnd && low - previousEnd > end - start) {
            start = previousEnd;
            end = low;
        }
        previousEnd = std::max<std::uintptr_t>(previousEnd, high);
    }
    std::fclose(maps);
}
#endif

// Address space for `bytes` at `at`, where a range's mapped chunks end.
bool mapChunks([[maybe_unused]] char* at, [[maybe_unused]] std::uint64_t bytes) {
#ifdef __linux__
    return mapAt(at, bytes) != nullptr;
#else
    return true;  // placeRanges took the whole room
#endif
}

void adviseLargePages([[maybe_unused]] char* start, [[maybe_unused]] std::uint64_t bytes, [[maybe_unused]] bool wanted) {
#ifdef __linux__
    madvise(start, bytes, wanted ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
#endif
}

// The chunks of one shared range, which of them arenas hold, and which were
// written by an arena that held them. Claims are rare (one per chunk an
// arena fills, or per large run), so a lock and a first-fit scan from the
// lowest free chunk serve them.
//
// The range maps only chunks that claims have needed: a claim that finds
// no room maps more at its end, where the range's room was left unmapped
// for it, doubling the range, or adding only what it lacks if the system
// refuses that. So memory limits and tools that watch address space see
// what the graphs take, not what they might.
//
// A chunk given back keeps its memory, and its claimant zeroes what was
// written as it carves it, as an arena does with its own slots after a
// rewind: emptying it instead (MADV_DONTNEED) would make every graph read
// after another fault its half-edges in again, page by page.
class ChunkDirectory {
public:
    static constexpr std::uint32_t kMaxChunks = std::uint32_t{1} << 15;  // 64 GiB

    // Claimed chunks: from `first` on, and from `cleanFrom` on never written.
    struct Claim {
        std::uint32_t first;
        std::uint32_t cleanFrom;
    };

    // The range starts at `base` and may grow to `room` chunks; chunks that
    // come to it are on small pages unless `largePagesAllowed`.
    void place(char* base, std::uint64_t room, bool largePagesAllowed) {
        base_ = base;
        room_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(room, kMaxChunks));
        largePagesAllowed_ = largePagesAllowed;
    }

    // Maps the first `count` chunks; false if the system refuses them.
    bool start(std::uint32_t count) {
        std::lock_guard<std::mutex> lock(mutex_);
        return growTo(count);
    }

    char* base() const { return base_; }
    // Mapped so far; read without the lock by a release, whose block lies
    // in a chunk mapped before the block was handed out.
    std::uint32_t chunks() const { return chunks_.load(std::memory_order_relaxed); }
    std::uint32_t room() const { return room_; }
    char* chunk(std::uint32_t c) const { return base_ + std::uint64_t{c} * kChunkBytes; }

    // `count` consecutive chunks nobody holds, now held.
    bool claim(std::uint64_t count, Claim& claim) {
        std::lock_guard<std::mutex> lock(mutex_);
        std::uint32_t first = 0;
        if (!findFree(count, first) && !(growFor(count) && findFree(count, first))) return false;
        claim = {first, first};
        for (std::uint32_t c = first; c < first + count; ++c) {
            setBit(held_, c, true);
            if (bit(written_, c)) claim.cleanFrom = c + 1;
            setBit(written_, c, false);
        }
        while (lowestFree_ < chunks_ && bit(held_, lowestFree_)) ++lowestFree_;
        return true;
    }

    // The first `written` of them may hold records.
    void giveBack(std::uint32_t first, std::uint32_t count, std::uint32_t written, bool hugePages) noexcept {
        if (hugePages) adviseLargePages(chunk(first), std::uint64_t{count} * kChunkBytes, false);
        std::lock_guard<std::mutex> lock(mutex_);
        for (std::uint32_t c = first; c < first + count; ++c) {
            setBit(held_, c, false);
            setBit(written_, c, c < first + written);
        }
        lowestFree_ = std::min(lowestFree_, first);
    }

private:
    bool findFree(std::uint64_t count, std::uint32_t& first) const {
        const std::uint32_t chunks = chunks_.load(std::memory_order_relaxed);
        std::uint32_t start = lowestFree_;
        for (std::uint32_t c = lowestFree_; c < chunks; ++c) {
            if (bit(held_, c)) {
                start = c + 1;
            } else if (c + 1 - start == count) {
                first = start;
                return true;
            }
        }
        return false;
    }

    using Bits = std::uint64_t[kMaxChunks / 64];
    static bool bit(const Bits& bits, std::uint32_t c) { return (bits[c / 64] >> (c % 64)) & 1; }
    static void setBit(Bits& bits, std::uint32_t c, bool value) {
        const std::uint64_t mask = std::uint64_t{1} << (c % 64);
        bits[c / 64] = value ? bits[c / 64] | mask : bits[c / 64] & ~mask;
    }

    // Enough chunks at the end for `count` free ones there: twice the range
    // as it is, if the system grants it, else only what is missing.
    bool growFor(std::uint64_t count) {
        const std::uint32_t chunks = chunks_.load(std::memory_order_relaxed);
        std::uint32_t freeAtEnd = 0;
        while (freeAtEnd < chunks && !bit(held_, chunks - 1 - freeAtEnd)) ++freeAtEnd;
        if (count > std::uint64_t{room_} - chunks + freeAtEnd) return false;
        const auto needed = static_cast<std::uint32_t>(chunks + count - freeAtEnd);
        return growTo(std::max(needed, std::min(2 * chunks, room_))) || growTo(needed);
    }

    bool growTo(std::uint32_t count) {
        const std::uint32_t chunks = chunks_.load(std::memory_order_relaxed);
        if (count <= chunks) return true;
        const std::uint64_t bytes = std::uint64_t{count - chunks} * kChunkBytes;
        if (count > room_ || !mapChunks(chunk(chunks), bytes)) return false;
        if (!largePagesAllowed_) adviseLargePages(chunk(chunks), bytes, false);
        chunks_.store(count, std::memory_order_relaxed);
        return true;
    }

    char* base_ = nullptr;
    std::uint32_t room_ = 0;
    bool largePagesAllowed_ = true;
    std::atomic<std::uint32_t> chunks_{0};
    std::mutex mutex_;
    std::uint32_t lowestFree_ = 0;
    Bits held_ = {};
    Bits written_ = {};
};

// Small blocks are zeroed as they are handed out: slabs go back as unwritten.
ChunkDirectory halfEdgeChunks;
ChunkDirectory bloomChunks;
ChunkDirectory slabChunks;
// Per slab, the class it was last carved for and the pools that hold it,
// written by its holder.
std::uint8_t slabClass[ChunkDirectory::kMaxChunks] = {};
SmallPools* slabOwner[ChunkDirectory::kMaxChunks] = {};

// Each range may grow to what the directories cover.
constexpr std::uint64_t kRangeRoom = std::uint64_t{ChunkDirectory::kMaxChunks} * kChunkBytes;

#ifdef __linux__
// Where /proc cannot be read: a stretch the system grants for all three
// ranges, from the whole room down by halves, taken and given back at once
// so that it is free to place them in.
char* grantedStretch(std::uint64_t& room) {
    for (room = kRangeRoom; room >= kChunkBytes; room /= 2) {
        void* probe = mmap(nullptr, 3 * room + kChunkBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (probe == MAP_FAILED) continue;
        munmap(probe, 3 * room + kChunkBytes);
        const auto start = (reinterpret_cast<std::uintptr_t>(probe) + kChunkBytes - 1) & ~(kChunkBytes - 1);
        return reinterpret_cast<char*>(start);
    }
    room = 0;
    return nullptr;
}

// The three ranges lie one after another, `room` bytes apart, in the middle
// of the widest unmapped stretch, which leaves room on both sides for what
// the process maps later. Null when no stretch holds a chunk per range.
char* placeRanges(std::uint64_t& room) {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    widestUnmapped(start, end);
    room = std::min<std::uint64_t>(kRangeRoom, (end - start) / 8) & ~(kChunkBytes - 1);
    if (room == 0) return grantedStretch(room);
    const std::uintptr_t middle = start + (end - start) / 2 - 3 * room / 2;
    return reinterpret_cast<char*>((middle + kChunkBytes - 1) & ~(kChunkBytes - 1));
}
#else
// Without mappings to grow in place, a fixed range of 256 MiB each.
char* placeRanges(std::uint64_t& room) {
    room = std::uint64_t{1} << 28;
    auto* raw = static_cast<char*>(std::calloc(3 * room + kChunkBytes, 1));
    if (raw == nullptr) return nullptr;
    const auto start = (reinterpret_cast<std::uintptr_t>(raw) + kChunkBytes - 1) & ~(kChunkBytes - 1);
    return reinterpret_cast<char*>(start);
}
#endif

// A slot range at `base`, up to what 32-bit slot numbers reach, with its
// first chunk mapped: slot 1 is the address of every empty run. Left
// without room when even that chunk is refused.
template <class T>
void placeSlots(ChunkDirectory& directory, char* base, std::uint64_t room, bool largePagesAllowed, T*& slots) {
    const std::uint64_t reach = std::uint64_t{UINT32_MAX} * sizeof(T);
    directory.place(base, std::min(room, reach) / kChunkBytes, largePagesAllowed);
    if (directory.start(1)) {
        slots = reinterpret_cast<T*>(base);
    } else {
        directory.place(nullptr, 0, largePagesAllowed);
    }
}

void reserveSharedRanges() {
    static std::once_flag once;
    std::call_once(once, [] {
        std::uint64_t room = 0;
        char* start = placeRanges(room);
        if (start == nullptr) return;
        // Large pages only where an arena holds a large graph's half-edges:
        // a small graph on one would take 2 MiB.
        placeSlots(halfEdgeChunks, start, room, false, halfEdgeSlots);
        placeSlots(bloomChunks, start + room, room, true, bloomSlots);
        slabChunks.place(start + 2 * room, room / kChunkBytes, true);
    });
}

template <class T>
ChunkDirectory& chunksOf();
template <>
ChunkDirectory& chunksOf<HalfEdge>() {
    return halfEdgeChunks;
}
template <>
ChunkDirectory& chunksOf<BloomRecord>() {
    return bloomChunks;
}

}  // namespace

// Blocks still out when the arena goes may yet come back (the engine keeps
// paths between runs): their slabs are then kept from every other arena,
// and those blocks are dropped when they come back.
SmallPools::~SmallPools() {
    for (std::uint32_t slab : slabs_) {
        slabOwner[slab] = nullptr;
        if (live_ == 0) slabChunks.giveBack(slab, 1, 0, false);
    }
}

void* SmallPools::allocate(std::size_t bytes) {
    const std::size_t sizeClass = (bytes + kGrain - 1) / kGrain;
    void* block = takeFree(sizeClass);
    if (block == nullptr) block = carve(sizeClass);
    if (block == nullptr) return nullptr;
    // A few words: stored directly, cheaper than a call for so few bytes.
    auto* words = static_cast<std::uint64_t*>(block);
    for (std::size_t k = 0; k < sizeClass; ++k) words[k] = 0;
    ++live_;
    return block;
}

bool SmallPools::release(void* block) noexcept {
    const auto offset = reinterpret_cast<std::uintptr_t>(block) - reinterpret_cast<std::uintptr_t>(slabChunks.base());
    if (offset >= std::uint64_t{slabChunks.chunks()} * kChunkBytes) return false;
    const std::size_t slab = offset / kChunkBytes;
    // A block released through another graph's arena still goes home.
    SmallPools* owner = slabOwner[slab];
    if (owner != nullptr) owner->takeBack(static_cast<FreeBlock*>(block), slabClass[slab]);
    return true;
}

void SmallPools::takeBack(FreeBlock* block, std::size_t sizeClass) noexcept {
    block->next = free_[sizeClass - 1];
    free_[sizeClass - 1] = block;
    if (--live_ == 0) rewind();
}

void* SmallPools::takeFree(std::size_t sizeClass) {
    FreeBlock*& freeList = free_[sizeClass - 1];
    FreeBlock* block = freeList;
    if (block != nullptr) freeList = block->next;
    return block;
}

// The next slot of the class's slab, moving on to a new slab when it is full.
void* SmallPools::carve(std::size_t sizeClass) {
    const std::size_t stride = sizeClass * kGrain;
    Carving& carving = carving_[sizeClass - 1];
    if (carving.left < stride && !nextSlab(sizeClass, carving)) return nullptr;
    void* block = carving.next;
    carving.next += stride;
    carving.left -= stride;
    return block;
}

// One of the arena's slabs not carved since the last rewind, else a new one.
bool SmallPools::nextSlab(std::size_t sizeClass, Carving& carving) {
    if (slabsCarved_ == slabs_.size()) {
        ChunkDirectory::Claim claim{};
        if (!slabChunks.claim(1, claim)) return false;
        try {
            slabs_.push_back(claim.first);
        } catch (...) {
            slabChunks.giveBack(claim.first, 1, 0, false);
            return false;
        }
        slabOwner[claim.first] = this;
    }
    const std::uint32_t slab = slabs_[slabsCarved_++];
    slabClass[slab] = static_cast<std::uint8_t>(sizeClass);
    carving.next = slabChunks.chunk(slab);
    carving.left = kChunkBytes;
    return true;
}

void SmallPools::rewind() noexcept {
    for (FreeBlock*& list : free_) list = nullptr;
    for (Carving& carving : carving_) carving = Carving{};
    slabsCarved_ = 0;
}

template <class T, T** Slots, bool kHugePages>
SlotSpace<T, Slots, kHugePages>::~SlotSpace() {
    for (const Extent& extent : extents_) {
        // Slots below zeroFrom may have been written, up to the chunk they end in.
        const std::uint64_t writtenEnd = extent.zeroFrom > extent.first ? extent.zeroFrom * sizeof(T) : 0;
        const std::uint64_t start = std::uint64_t{extent.firstChunk} * kChunkBytes;
        const auto written = static_cast<std::uint32_t>(writtenEnd > start ? (writtenEnd - start + kChunkBytes - 1) / kChunkBytes : 0);
        chunksOf<T>().giveBack(extent.firstChunk, extent.chunks, written, extent.hugePages);
    }
}

template <class T, T** Slots, bool kHugePages>
T* SlotSpace<T, Slots, kHugePages>::allocate(std::uint64_t count) {
    // An empty run needs an address that is no record's: slot 1 is none's.
    if (count == 0) return *Slots != nullptr ? *Slots + 1 : nullptr;
    std::uint64_t first = 0;
    if (takeFree(count, first)) {
        std::memset(static_cast<void*>(*Slots + first), 0, count * sizeof(T));
    } else if (!carve(count, first) && !(claimExtent(count) && carve(count, first))) {
        return nullptr;
    }
    live_ += count;
    return *Slots + first;
}

template <class T, T** Slots, bool kHugePages>
void SlotSpace<T, Slots, kHugePages>::release(T* run, std::uint64_t count) noexcept {
    if (count == 0) return;
    live_ -= count;
    if (live_ == 0) {
        rewind();
        return;
    }
    const auto first = static_cast<std::uint64_t>(run - *Slots);
    if (count == 1) {
        std::memcpy(static_cast<void*>(run), &freeSingle_, sizeof freeSingle_);
        freeSingle_ = static_cast<std::uint32_t>(first);
        return;
    }
    keepFreeRun(first, count);
}

template <class T, T** Slots, bool kHugePages>
bool SlotSpace<T, Slots, kHugePages>::takeFree(std::uint64_t count, std::uint64_t& first) {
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

// From the extent being carved, or the next one that has room; the room
// left in those passed over is kept as a free run.
template <class T, T** Slots, bool kHugePages>
bool SlotSpace<T, Slots, kHugePages>::carve(std::uint64_t count, std::uint64_t& first) {
    for (; carving_ < extents_.size(); ++carving_) {
        Extent& extent = extents_[carving_];
        if (extent.end - extent.next < count) {
            keepFreeRun(extent.next, extent.end - extent.next);
            extent.next = extent.zeroFrom = extent.end;
            continue;
        }
        first = extent.next;
        extent.next += count;
        // Slots carved before the last rewind may hold old records.
        if (first < extent.zeroFrom) {
            const std::uint64_t dirty = std::min(extent.next, extent.zeroFrom) - first;
            std::memset(static_cast<void*>(*Slots + first), 0, dirty * sizeof(T));
        }
        extent.zeroFrom = std::max(extent.zeroFrom, extent.next);
        return true;
    }
    return false;
}

// Enough chunks for `count` slots wherever they start; slot 0 is none and
// slot 1 the list-end mark, so the first chunk's slots start at 2.
template <class T, T** Slots, bool kHugePages>
bool SlotSpace<T, Slots, kHugePages>::claimExtent(std::uint64_t count) {
    ChunkDirectory& directory = chunksOf<T>();
    if (count >= std::uint64_t{directory.room()} * kChunkBytes / sizeof(T)) return false;
    const std::uint64_t chunks = ((count + 2) * sizeof(T) + kChunkBytes - 1) / kChunkBytes;
    ChunkDirectory::Claim claim{};
    if (!directory.claim(chunks, claim)) return false;
    const std::uint32_t firstChunk = claim.first;
    const std::uint64_t startByte = std::uint64_t{firstChunk} * kChunkBytes;
    Extent extent{};
    extent.firstChunk = firstChunk;
    extent.chunks = static_cast<std::uint32_t>(chunks);
    extent.first = std::max<std::uint64_t>((startByte + sizeof(T) - 1) / sizeof(T), 2);
    extent.end = (startByte + chunks * kChunkBytes) / sizeof(T);
    extent.next = extent.first;
    // A slot that starts in a written chunk may hold an old record.
    const std::uint64_t cleanSlot = (std::uint64_t{claim.cleanFrom} * kChunkBytes + sizeof(T) - 1) / sizeof(T);
    extent.zeroFrom = std::clamp(cleanSlot, extent.first, extent.end);
    // A graph that needs more than one chunk is large enough for large pages.
    extent.hugePages = kHugePages && (chunks > 1 || !extents_.empty());
    try {
        extents_.push_back(extent);
    } catch (...) {
        directory.giveBack(firstChunk, extent.chunks, claim.cleanFrom - firstChunk, false);
        return false;
    }
    if (extent.hugePages) adviseLargePages(directory.chunk(firstChunk), chunks * kChunkBytes, true);
    return true;
}

// Out of memory for the bookkeeping only loses the run until the next rewind.
template <class T, T** Slots, bool kHugePages>
void SlotSpace<T, Slots, kHugePages>::keepFreeRun(std::uint64_t first, std::uint64_t count) noexcept {
    if (count == 0) return;
    try {
        freeRuns_.push_back({first, count});
    } catch (...) {
    }
}

template <class T, T** Slots, bool kHugePages>
void SlotSpace<T, Slots, kHugePages>::rewind() noexcept {
    for (Extent& extent : extents_) extent.next = extent.first;
    carving_ = 0;
    freeSingle_ = 0;
    freeRuns_.clear();
}

Arena::Arena() { reserveSharedRanges(); }

Arena::~Arena() = default;

struct ArenaParts {
    static SmallPools& small(Arena& arena) { return arena.small_; }
    static HalfEdgeSpace& halfEdges(Arena& arena) { return arena.halfEdges_; }
    static BloomSpace& blooms(Arena& arena) { return arena.blooms_; }
};

namespace {

// Blocks that are no small records of an arena's come from the C heap,
// which serves every thread.
#if defined(__SANITIZE_ADDRESS__)
void* heapAllocate(std::size_t bytes) {
    // calloc(0) may return null; a zero-byte request must still succeed.
    return std::calloc(bytes == 0 ? 1 : bytes, 1);
}

void heapRelease(void* block) noexcept { std::free(block); }
#else
// Heap blocks start on a cache line, so that a random visit to a record of
// a line or less costs one miss, not two.
constexpr std::size_t kLineBytes = 64;
constexpr std::size_t kHeapHeader = 2 * sizeof(void*);

// A graph's large arrays are visited at random; on 4 KiB pages nearly
// every visit also misses the address cache. Large pages, where the
// system grants them on request, cover such arrays with a few entries.
void adviseHugePages(char* raw, std::size_t bytes) {
    constexpr std::uintptr_t kHugePage = std::uintptr_t{1} << 21;
    if (bytes < 2 * kHugePage) return;
    const auto first = (reinterpret_cast<std::uintptr_t>(raw) + kHugePage - 1) & ~(kHugePage - 1);
    const auto last = (reinterpret_cast<std::uintptr_t>(raw) + bytes) & ~(kHugePage - 1);
    if (last > first) adviseLargePages(reinterpret_cast<char*>(first), last - first, true);
}

// The second word before the block holds the heap pointer to free.
void* heapAllocate(std::size_t bytes) {
    constexpr std::size_t extra = kHeapHeader + kLineBytes;
    if (bytes > SIZE_MAX - extra) return nullptr;
    auto* raw = static_cast<char*>(std::calloc(bytes + extra, 1));
    if (raw == nullptr) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(raw) + kHeapHeader;
    auto* block = raw + (kHeapHeader + (kLineBytes - start % kLineBytes) % kLineBytes);
    reinterpret_cast<void**>(block)[-2] = raw;
    adviseHugePages(raw, bytes + extra);
    return block;
}

void heapRelease(void* block) noexcept { std::free(static_cast<void**>(block)[-2]); }
#endif

class HeapAllocator final : public BlockAllocator {
public:
    void* allocate(std::size_t bytes) override { return heapAllocate(bytes); }
    void release(void* block) noexcept override { heapRelease(block); }
};

HeapAllocator defaultAllocator;

// A test's allocator and fault injection apply to the thread that set them,
// and the count is of that thread's blocks. Initial-exec, because the
// shared library is position-independent code, where the general model
// calls into the loader at every small block.
struct ThreadState {
    BlockAllocator* installed;  // null: the default
    std::int64_t allocationsBeforeFailure;
    std::int64_t liveBlocks;
};
thread_local ThreadState threadState __attribute__((tls_model("initial-exec"))) = {nullptr, -1, 0};

// Process-wide: a front end sets it before it starts threads.
std::atomic<OutOfMemoryHandler> outOfMemoryHandler{nullptr};

bool injectedFailureDue(ThreadState& thread) {
    if (thread.allocationsBeforeFailure < 0) return false;
    if (thread.allocationsBeforeFailure == 0) {
        thread.allocationsBeforeFailure = -1;
        return true;
    }
    --thread.allocationsBeforeFailure;
    return false;
}

[[noreturn]] void reportExhaustion() {
    OutOfMemoryHandler handler = outOfMemoryHandler.load();
    if (handler != nullptr) handler();
    throw OutOfMemory();
}

std::size_t checkedBytes(std::uint64_t count, std::uint64_t size) {
    constexpr std::uint64_t limit = std::numeric_limits<std::size_t>::max() / 2;
    std::uint64_t bytes = 0;
    if (__builtin_mul_overflow(count, size, &bytes) || bytes > limit) reportExhaustion();
    return static_cast<std::size_t>(bytes);
}

// A small block from the arena's pools, else a heap block. Under
// AddressSanitizer too, so that its builds test the pools; to it a slab is
// plain mapped memory, so it catches no overrun from one small record into
// the next, nor a use of one after its release.
void* arenaBlock(Arena& arena, std::size_t bytes) {
    if (bytes - 1 < SmallPools::kClasses * SmallPools::kGrain) {
        void* block = ArenaParts::small(arena).allocate(bytes);
        if (block != nullptr) return block;
    }
    return heapAllocate(bytes);
}

// Slots of a record space obey the exhaustion rules and the accounting of allocZeroed.
template <class Space>
auto* takeSlots(Space& space, std::uint64_t count) {
    ThreadState& thread = threadState;
    if (injectedFailureDue(thread)) reportExhaustion();
    auto* run = space.allocate(count);
    if (run == nullptr) reportExhaustion();
    ++thread.liveBlocks;
    return run;
}

template <class Space, class T>
void returnSlots(Space& space, T* run, std::uint64_t count) noexcept {
    if (run == nullptr) return;
    --threadState.liveBlocks;
    space.release(run, count);
}

}  // namespace

BlockAllocator& currentAllocator() {
    BlockAllocator* installed = threadState.installed;
    return installed != nullptr ? *installed : defaultAllocator;
}

BlockAllocator* installAllocator(BlockAllocator* allocator) {
    BlockAllocator* previous = &currentAllocator();
    threadState.installed = allocator != &defaultAllocator ? allocator : nullptr;
    return previous;
}

OutOfMemoryHandler setOutOfMemoryHandler(OutOfMemoryHandler handler) { return outOfMemoryHandler.exchange(handler); }

void* allocZeroed(std::uint64_t count, std::uint64_t size) {
    const std::size_t bytes = checkedBytes(count, size);
    ThreadState& thread = threadState;
    if (injectedFailureDue(thread)) reportExhaustion();
    void* block = thread.installed != nullptr ? thread.installed->allocate(bytes) : heapAllocate(bytes);
    if (block == nullptr) reportExhaustion();
    ++thread.liveBlocks;
    return block;
}

void releaseBlock(void* block) noexcept {
    if (block == nullptr) return;
    ThreadState& thread = threadState;
    --thread.liveBlocks;
    if (thread.installed != nullptr) {
        thread.installed->release(block);
    } else {
        heapRelease(block);
    }
}

void* allocZeroed(Arena& arena, std::uint64_t count, std::uint64_t size) {
    const std::size_t bytes = checkedBytes(count, size);
    ThreadState& thread = threadState;
    if (injectedFailureDue(thread)) reportExhaustion();
    void* block = thread.installed != nullptr ? thread.installed->allocate(bytes) : arenaBlock(arena, bytes);
    if (block == nullptr) reportExhaustion();
    ++thread.liveBlocks;
    return block;
}

void releaseBlock(Arena& arena, void* block) noexcept {
    if (block == nullptr) return;
    ThreadState& thread = threadState;
    --thread.liveBlocks;
    if (thread.installed != nullptr) {
        thread.installed->release(block);
    } else if (!ArenaParts::small(arena).release(block)) {
        heapRelease(block);
    }
}

HalfEdge* allocHalfEdges(Arena& arena, std::uint64_t count) { return takeSlots(ArenaParts::halfEdges(arena), count); }

void releaseHalfEdges(Arena& arena, HalfEdge* run, std::uint64_t count) noexcept {
    returnSlots(ArenaParts::halfEdges(arena), run, count);
}

HalfEdge* reserveListEndMark() {
    reserveSharedRanges();
    if (halfEdgeSlots == nullptr) reportExhaustion();
    return halfEdgeSlots + 1;
}

BloomRecord* allocBloomRecord(Arena& arena) { return takeSlots(ArenaParts::blooms(arena), 1); }

void releaseBloomRecord(Arena& arena, BloomRecord* record) noexcept {
    returnSlots(ArenaParts::blooms(arena), record, 1);
}

// The plain form of new: the programs replace it and its delete, not the
// nothrow form.
Arena* newArena() {
    try {
        return new Arena;
    } catch (const std::bad_alloc&) {
        reportExhaustion();
    }
}

void failAllocationAfter(std::int64_t k) { threadState.allocationsBeforeFailure = k; }

std::int64_t liveBlockCount() { return threadState.liveBlocks; }

}  // namespace kelpor
