// Operations shared by the engine's three stages, visible to the tests so
// that each stage can be driven and inspected on its own.
#pragma once

#include <cstdint>

#include "engine/Engine.h"
#include "graph/Records.h"

namespace kelpor {

// --- level search ---------------------------------------------------------
void seedFreeVertices(GraphData* graph);
// Hands one item taken from the current bucket to its step, and releases it
// unless it went back into the bucket.
void dispatchItem(GraphData* graph, SearchItem* item);
// Takes and dispatches every item of the current level, newest first.
void workLevel(GraphData* graph);
void evenStep(GraphData* graph, std::uint32_t v);
void oddStep(GraphData* graph, std::uint32_t v);

void pushItem(GraphData* graph, std::uint32_t level, SearchItem* item);
SearchItem* takeItem(GraphData* graph);
bool levelHasItems(const GraphData* graph);
SearchItem* newItem(GraphData* graph, std::uint8_t kind, std::uint32_t first, std::int32_t second);
// An item done with, kept for reuse within the phase; runPhase releases the
// spares when it ends, and releaseSpareItems does so for other callers.
void recycleItem(SearchItem* item) noexcept;
void releaseSpareItems(GraphData* graph) noexcept;

std::uint32_t minLevel(const GraphData* graph, std::uint32_t v);
bool isFree(const GraphData* graph, std::uint32_t v);
// v's matched half-edge, or none.
HalfEdge* mateEdge(const GraphData* graph, std::uint32_t v);

// A vertex's predecessor list is complete before any search of the phase
// reads it, and what a scan passes over stays spent for the phase; so a scan
// may start where the last one of its kind stopped. A cursor of none starts
// at the head of the list; scanExhausted() means nothing is left.
HalfEdge* scanExhausted();
HalfEdge* scanFrom(const HalfEdge* cursor, const Vertex& vertex);
// The cursor that resumes just after h.
HalfEdge* cursorAfter(const HalfEdge* h);

void pushPredecessor(Vertex& vertex, HalfEdge* h);
void pushSuccessor(Vertex& vertex, HalfEdge* h);
void pushAnomaly(Vertex& vertex, HalfEdge* h);
void replacePredecessors(Vertex& vertex, HalfEdge* h);
void replaceSuccessors(Vertex& vertex, HalfEdge* h);

void endLevelFlags();
void markLevelAugmented();
// Count one augmenting path flipped, or one bloom formed, for lastRunStats().
void countAugmentation();
void countBloom();

// --- bridge search --------------------------------------------------------
void processBridge(GraphData* graph, std::uint32_t first, std::uint32_t second);
std::uint32_t budStar(GraphData* graph, std::uint32_t v, std::uint8_t side);
// The bloom whose number is `bloom`, formed in this phase; none if unknown.
const BloomRecord* findBloomRecord(const GraphData* graph, std::uint32_t bloom);

// --- path finding, augmentation and erasure -------------------------------
struct PathNode {
    std::int32_t vertex;
    PathNode* next;  // one step nearer the low end
    PathNode* prev;  // one step nearer the high end
};

struct Path {
    PathNode* head = nullptr;
    PathNode* tail = nullptr;
};

// True when the item went back to the head of the current bucket.
bool advanceAugmentation(GraphData* graph, SearchItem* item);
// A path from high down to low; empty (no head) if none exists.
Path findPath(GraphData* graph, std::int32_t high, std::int32_t low, std::int32_t bloom, std::uint8_t side);
Path openBloom(GraphData* graph, std::int32_t v);
// The two ends of the bridge that formed the bloom; false if it has no record.
bool bloomBridge(const GraphData* graph, std::uint32_t bloom, std::uint32_t& end1, std::uint32_t& end2);
void reversePath(Path& path);
bool flipEdge(GraphData* graph, std::uint32_t u, std::uint32_t v);
void augmentPath(GraphData* graph, const PathNode* head);
void erasePath(GraphData* graph, const PathNode* head);
void eraseSuccessors(GraphData* graph, std::uint32_t v);
void releasePath(GraphData* graph, PathNode* head) noexcept;
// Releases the paths an unfinished augmentation left in the phase's slots.
void releasePathSlots(GraphData* graph) noexcept;

}  // namespace kelpor
