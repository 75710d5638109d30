// The matching engine: Micali-Vazirani phases over a loaded graph.
//
// Set up a graph with the reader, call computeMaximumMatching, then read the
// matching from the half-edges' `matched` flags (or with matchedEdges). A
// run starts from whatever matching the half-edges hold and only enlarges it.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "graph/Records.h"

namespace kelpor {

// One set for the whole program, shared by every graph.
extern std::uint32_t searchLevel;   // the level being worked
extern std::uint32_t bloomCounter;  // number of the last bloom formed; never reset
extern std::uint8_t levelAugmented; // an augmentation was queued at this level
extern std::uint8_t phaseAugmented; // the phase queued an augmentation

// Runs phases until one finds no augmenting path.
void computeMaximumMatching(GraphData* graph);

// The steps of a run, for callers that want to look between phases.
void clearAugmentFlags();
void resetSearchState(GraphData* graph);
void runPhase(GraphData* graph);

// The matched edges as 0-based (u, v) with u <= v, sorted.
std::vector<std::pair<std::uint32_t, std::uint32_t>> matchedEdges(const GraphData* graph);

}  // namespace kelpor
