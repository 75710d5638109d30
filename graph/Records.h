// The records of one loaded graph. Field order and widths are part of the
// design: the engine and the drawing code walk these lists in place.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kelpor {

// Levels are unsigned; all ones means "unset" and compares above every set level.
inline constexpr std::uint32_t kUnsetLevel = 0xFFFFFFFFu;

// Values of Vertex::mark and of the side arguments of the engine.
inline constexpr std::uint8_t kNoSide = 0;
inline constexpr std::uint8_t kLeft = 1;
inline constexpr std::uint8_t kRight = 2;

// The program's half-edges all live in one reserved range of slots (see
// allocHalfEdges), and so do its bloom records, so a link to one is its
// 32-bit slot number: half the size of an address, on the records a large
// graph has most of. Slot 0 is none. A link reads and writes like a pointer.
template <class T, T** Slots>
class SlotLink {
public:
    SlotLink() = default;
    SlotLink(std::nullptr_t) : slot_(0) {}
    SlotLink(T* record) : slot_(record != nullptr ? static_cast<std::uint32_t>(record - *Slots) : 0) {}
    operator T*() const { return slot_ != 0 ? *Slots + slot_ : nullptr; }
    T* operator->() const { return *this; }

private:
    std::uint32_t slot_;  // left as it is by the default constructor: records are zero-filled blocks
};

struct HalfEdge;
struct BloomRecord;
extern HalfEdge* halfEdgeSlots;
extern BloomRecord* bloomSlots;
using EdgeLink = SlotLink<HalfEdge, &halfEdgeSlots>;
using BloomLink = SlotLink<BloomRecord, &bloomSlots>;

struct HalfEdge {
    std::int32_t target;    // vertex this half leads to; the half lies in the other end's list
    std::uint8_t used;      // taken by a bridge search, set on both halves
    std::uint8_t visited;   // taken by path finding; also the drawing's once-per-edge mark
    std::uint8_t matched;   // in the matching; equal on both halves
    EdgeLink nextPred;
    EdgeLink nextSucc;
    EdgeLink nextAnomaly;
    EdgeLink twin;
    EdgeLink next;          // next entry of the owner's adjacency list
};


struct Vertex {
    std::uint32_t evenLevel;
    std::uint32_t oddLevel;
    std::int32_t bloom;     // 0 = in no bloom
    std::int32_t bud;
    std::int32_t predCount; // predecessors not yet erased
    std::uint32_t leftParent;
    std::uint32_t rightParent;
    std::uint8_t erased;
    std::uint8_t visited;
    std::uint8_t mark;      // kNoSide, kLeft or kRight
    EdgeLink edges;
    EdgeLink predecessors;
    EdgeLink successors;
    EdgeLink anomalies;
};

struct Point {
    std::uint32_t x;
    std::uint32_t y;
};

// One entry of a level bucket; the slots' meaning depends on kind.
struct SearchItem {
    std::uint32_t first;
    std::int32_t second;
    std::int32_t third;
    std::uint32_t fourth;
    std::uint8_t kind;
    std::uint8_t leftStage;
    std::uint8_t rightStage;
    SearchItem* next;
};

inline constexpr std::uint8_t kVertexItem = 0;
inline constexpr std::uint8_t kBridgeItem = 1;
inline constexpr std::uint8_t kAugmentationItem = 2;

struct BloomRecord {
    std::uint32_t bloom;
    std::uint32_t end1;
    std::uint32_t end2;
    BloomLink next;
};

// Indexes the engine keeps beside the records so that no step has to scan a
// list to answer "who is v's mate" or "which record has bloom b". They are
// derived data: the records above stay the truth, and the engine rebuilds
// the indexes at the start of every run.
struct EngineCache {
    EdgeLink* mates;              // per vertex: its matched half-edge, or none
    // Records of the blooms formed in this phase, in the order formed; the
    // array grows with them, to the most blooms a phase of the run formed.
    BloomLink* phaseBlooms;
    std::uint32_t phaseBloomBase; // bloom number just before the phase's first
    std::uint32_t phaseBloomCount;
    std::uint32_t phaseBloomCapacity;
    std::uint64_t queuedAhead;    // items in buckets above the level being worked
    // Vertices given a level in this phase, in order: first the phase's free
    // vertices, ascending, then the others as the search reaches them.
    std::uint32_t* reached;
    std::uint32_t reachedCount;
    // The vertices that may be free when the next phase seeds: every vertex,
    // or when seedFromReached is set the first seedCandidates entries of
    // `reached`. Within a run only an augmentation changes the matching, and
    // it never frees a vertex, so a phase's free vertices are among the last
    // phase's.
    std::uint32_t seedCandidates;
    std::uint8_t seedFromReached;
    std::uint32_t seedCount;      // free vertices of this phase: reached[0 .. seedCount-1]
    // Of those, the first pendingSeeds still wait for their vertex items,
    // which are queued a batch at a time as level 0 takes them.
    std::uint32_t pendingSeeds;
    std::uint32_t highestQueued;  // highest level an item was queued at in this phase
    // Per vertex, where the next scan of its predecessor list may start (none:
    // at the head): the entries before it are spent for the phase, for the
    // bridge searches (taken, or leading to an erased vertex) or for path
    // finding (visited).
    EdgeLink* searchCursors;
    EdgeLink* traceCursors;
};

class Arena;

struct GraphData {
    Arena* arena;           // the memory of the records below; the graph owns it
    std::uint32_t vertexCount;
    std::uint32_t edgeCount;
    Point* positions;       // none until the view lays the graph out
    std::uint32_t layoutHeight;
    std::uint32_t layoutWidth;
    std::uint32_t shownHeight;
    std::uint32_t shownWidth;
    Vertex* vertices;
    // The blooms of the phase in progress (or of the last one), newest
    // first. Each phase's reset releases them, when no vertex refers to them
    // any more; within a phase no bloom number is given twice.
    BloomRecord* blooms;
    SearchItem** buckets;   // one stack per level 0 .. vertexCount-1
    EngineCache* engineCache;  // released with the graph by its own release hook
    // The half-edges buildGraph made, in one block laid out list by list;
    // none for a graph built edge by edge. Half-edges added later are
    // blocks of their own.
    HalfEdge* edgeBlock;
    std::uint64_t edgeBlockCount;
};

}  // namespace kelpor
