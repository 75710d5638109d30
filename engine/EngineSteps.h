// Operations the engine's three stages share that need no engine state,
// visible to the tests so that each stage can be driven and inspected on
// its own.
#pragma once

#include <cstdint>

#include "engine/Engine.h"
#include "graph/Records.h"

namespace kelpor {

// --- level search ---------------------------------------------------------
std::uint32_t minLevel(const GraphData* graph, std::uint32_t v);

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

// --- bridge search --------------------------------------------------------
std::uint32_t budStar(GraphData* graph, std::uint32_t v, std::uint8_t side);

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

void reversePath(Path& path);
void erasePath(GraphData* graph, const PathNode* head);
void eraseSuccessors(GraphData* graph, std::uint32_t v);
void releasePath(GraphData* graph, PathNode* head) noexcept;

}  // namespace kelpor
