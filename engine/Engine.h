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
// The number of the last bloom formed; never reset. Bloom numbers run 1, 2,
// ... up to kLastBloomNumber, the largest that Vertex::bloom holds, and then
// start again at 1 (see nextBloomNumber).
extern std::uint32_t bloomCounter;
inline constexpr std::uint32_t kLastBloomNumber = 0x7FFFFFFFu;
// The number the next bloom gets. A counter at or above kLastBloomNumber
// starts again at 1 (0 means "no bloom"). Only the blooms of the phase in
// progress are alive in a graph, and a phase forms at most vertexCount
// < 2^31 of them, so a number given again is never one that a live bloom of
// the same graph carries.
inline std::uint32_t nextBloomNumber(std::uint32_t counter) {
    return counter >= kLastBloomNumber ? 1 : counter + 1;
}
extern std::uint8_t levelAugmented; // an augmentation was queued at this level
extern std::uint8_t phaseAugmented; // the phase queued an augmentation

// Runs phases until one finds no augmenting path.
void computeMaximumMatching(GraphData* graph);

// What the last completed or abandoned run did, on whichever graph.
struct RunStats {
    std::uint64_t phases = 0;
    std::uint64_t blooms = 0;
    std::uint64_t augmentations = 0;
};
const RunStats& lastRunStats();

// The steps of a run, for callers that want to look between phases.
void clearAugmentFlags();
void resetSearchState(GraphData* graph);
void runPhase(GraphData* graph);

// The matched edges as 0-based (u, v) with u <= v, sorted.
std::vector<std::pair<std::uint32_t, std::uint32_t>> matchedEdges(const GraphData* graph);

// After a completed run: the vertices its last phase reached at an odd level
// only, 0-based and ascending. That phase searched every alternating path
// from the free vertices and found none augmenting, so these are the set A
// of the Gallai-Edmonds decomposition: removing them leaves exactly
// n - 2k + |A| odd components, the Tutte-Berge bound that proves the
// matching maximum.
std::vector<std::uint32_t> barrierVertices(const GraphData* graph);

}  // namespace kelpor
