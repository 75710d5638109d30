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
    // The half-edges buildGraph made, in one block laid out list by list;
    // none for a graph built edge by edge. Half-edges added later are
    // blocks of their own.
    HalfEdge* edgeBlock;
    std::uint64_t edgeBlockCount;
};

}  // namespace kelpor
