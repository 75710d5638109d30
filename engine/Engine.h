// The matching engine: Micali-Vazirani phases over a loaded graph.
//
// Set up a graph with the reader, give it to a MatchingEngine's
// computeMaximumMatching, then read the matching from the half-edges'
// `matched` flags (or with matchedEdges). A run starts from whatever
// matching the half-edges hold and only enlarges it.
//
// All the state a run works in lives in the engine object, and all the
// memory of a graph in the graph's arena, so that distinct engines on
// distinct graphs may run in distinct threads. One engine may work on one
// graph after another: the desktop program keeps one for its whole life, so
// its bloom numbers go on counting across graphs and runs.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "graph/Records.h"
#include "graph/Storage.h"

namespace kelpor {

// Bloom numbers run 1, 2, ... up to kLastBloomNumber, the largest that
// Vertex::bloom holds, and then start again at 1 (see nextBloomNumber).
inline constexpr std::uint32_t kLastBloomNumber = 0x7FFFFFFFu;
// The number the next bloom gets. A counter at or above kLastBloomNumber
// starts again at 1 (0 means "no bloom"). Only the blooms of the phase in
// progress are alive in a graph, and a phase forms at most vertexCount
// < 2^31 of them, so a number given again is never one that a live bloom of
// the same graph carries.
inline std::uint32_t nextBloomNumber(std::uint32_t counter) {
    return counter >= kLastBloomNumber ? 1 : counter + 1;
}

// What a run did.
struct RunStats {
    std::uint64_t phases = 0;
    std::uint64_t blooms = 0;
    std::uint64_t augmentations = 0;
};

struct PathNode;
struct Path;

template <class T>
using EngineArray = std::vector<T, ZeroedAllocator<T>>;

// Indexes the engine keeps beside the records of the graph it works on, so
// that no step has to scan a list to answer "who is v's mate" or "which
// record has bloom b". They are derived data: the records stay the truth,
// the engine rebuilds the indexes at the start of every run and lets them
// go at its end.
struct EngineCache {
    EngineArray<EdgeLink> mates;  // per vertex: its matched half-edge, or none
    // Records of the blooms formed in this phase, in the order formed; the
    // array grows with them, to the most blooms a phase of the run formed.
    EngineArray<BloomLink> phaseBlooms;
    std::uint32_t phaseBloomBase = 0;  // bloom number just before the phase's first
    std::uint32_t phaseBloomCount = 0;
    std::uint64_t queuedAhead = 0;     // items in buckets above the level being worked
    // Vertices given a level in this phase, in order: first the phase's free
    // vertices, ascending, then the others as the search reaches them.
    EngineArray<std::uint32_t> reached;
    std::uint32_t reachedCount = 0;
    // The vertices that may be free when the next phase seeds: every vertex,
    // or when seedFromReached is set the first seedCandidates entries of
    // `reached`. Within a run only an augmentation changes the matching, and
    // it never frees a vertex, so a phase's free vertices are among the last
    // phase's.
    std::uint32_t seedCandidates = 0;
    bool seedFromReached = false;
    std::uint32_t seedCount = 0;       // free vertices of this phase: reached[0 .. seedCount-1]
    // Of those, the first pendingSeeds still wait for their vertex items,
    // which are queued a batch at a time as level 0 takes them.
    std::uint32_t pendingSeeds = 0;
    std::uint32_t highestQueued = 0;   // highest level an item was queued at in this phase
    // Per vertex, where the next scan of its predecessor list may start (none:
    // at the head): the entries before it are spent for the phase, for the
    // bridge searches (taken, or leading to an erased vertex) or for path
    // finding (visited).
    EngineArray<EdgeLink> searchCursors;
    EngineArray<EdgeLink> traceCursors;
};

class MatchingEngine {
public:
    MatchingEngine() = default;
    MatchingEngine(const MatchingEngine&) = delete;
    MatchingEngine& operator=(const MatchingEngine&) = delete;

    // Asked before each phase with what the run has done so far; false
    // stops the run there.
    using PhaseHook = std::function<bool(const RunStats&)>;

    // Runs phases until one finds no augmenting path, and returns true: the
    // matching is then maximum and barrierVertices proves it. With a hook
    // that says stop, returns false before the next phase: the matching
    // reached is valid, but nothing proves it maximum.
    bool computeMaximumMatching(GraphData* graph, const PhaseHook& keepGoing = {});
    // What the last completed or stopped run did.
    const RunStats& lastRunStats() const { return runStats_; }

    // The state between steps. Tests and stepwise callers read and set it.
    std::uint32_t searchLevel = 0;   // the level being worked
    // The number of the last bloom formed; never reset by a run.
    std::uint32_t bloomCounter = 0;
    std::uint8_t levelAugmented = 0; // an augmentation was queued at this level
    std::uint8_t phaseAugmented = 0; // the phase queued an augmentation

    // --- the steps of a run, for callers that look between them ----------
    void clearAugmentFlags();
    void resetSearchState(GraphData* graph);
    void runPhase(GraphData* graph);

    // --- level search -----------------------------------------------------
    void seedFreeVertices(GraphData* graph);
    // Hands one item taken from the current bucket to its step, and releases
    // it unless it went back into the bucket.
    void dispatchItem(GraphData* graph, SearchItem* item);
    // Takes and dispatches every item of the current level, newest first.
    void workLevel(GraphData* graph);
    void evenStep(GraphData* graph, std::uint32_t v);
    void oddStep(GraphData* graph, std::uint32_t v);

    void pushItem(GraphData* graph, std::uint32_t level, SearchItem* item);
    SearchItem* takeItem(GraphData* graph);
    bool levelHasItems(const GraphData* graph) const;
    SearchItem* newItem(GraphData* graph, std::uint8_t kind, std::uint32_t first, std::int32_t second);
    // An item done with, kept for reuse within the phase; runPhase releases
    // the spares when it ends, and releaseSpareItems does so for other callers.
    void recycleItem(SearchItem* item) noexcept;
    void releaseSpareItems(GraphData* graph) noexcept;

    bool isFree(const GraphData* graph, std::uint32_t v) const { return mateEdge(graph, v) == nullptr; }
    // v's matched half-edge, or none.
    HalfEdge* mateEdge(const GraphData*, std::uint32_t v) const { return cache_.mates[v]; }

    void endLevelFlags();
    void markLevelAugmented();

    // --- bridge search ----------------------------------------------------
    void processBridge(GraphData* graph, std::uint32_t first, std::uint32_t second);
    // The bloom whose number is `bloom`, formed in this phase; none if unknown.
    const BloomRecord* findBloomRecord(const GraphData* graph, std::uint32_t bloom) const;

    // --- path finding, augmentation and erasure -----------------------------
    // True when the item went back to the head of the current bucket.
    bool advanceAugmentation(GraphData* graph, SearchItem* item);
    // A path from high down to low; empty (no head) if none exists.
    Path findPath(GraphData* graph, std::int32_t high, std::int32_t low, std::int32_t bloom, std::uint8_t side);
    Path openBloom(GraphData* graph, std::int32_t v);
    // The two ends of the bridge that formed the bloom; false if it has no record.
    bool bloomBridge(const GraphData* graph, std::uint32_t bloom, std::uint32_t& end1, std::uint32_t& end2) const;
    bool flipEdge(GraphData* graph, std::uint32_t u, std::uint32_t v);
    // Clears the visit marks of every vertex and half-edge, and with them
    // what path finding has spent: its scans start at the head again.
    void clearVisitMarks(GraphData* graph) noexcept;
    // Releases the paths an unfinished augmentation left in the phase's slots.
    void releasePathSlots(GraphData* graph) noexcept;

private:
    // Phase driver.
    EngineCache& cacheFor(const GraphData* graph);
    void releaseCache() noexcept;
    void markReached(std::uint32_t v);
    void releaseQueuedItems(GraphData* graph);
    void resetVertexAndEdges(GraphData* graph, std::uint32_t v);
    void resetEveryVertex(GraphData* graph);
    void startPhaseState(GraphData* graph);
    void resetReached(GraphData* graph);
    void queueVertex(GraphData* graph, std::uint32_t level, std::uint32_t v);
    void queueBridge(GraphData* graph, std::uint32_t level, std::uint32_t v, std::uint32_t w);
    void prefetchNextStep(const GraphData* graph) const;
    void countedPhase(GraphData* graph);
    bool askToGoOn(const PhaseHook& keepGoing) const;
    bool stopRun() noexcept;
    bool moveToNextWork(GraphData* graph);
    void seedIfFree(GraphData* graph, std::uint32_t v);
    void queueSeedBatch(GraphData* graph);
    bool queuePendingSeeds(GraphData* graph);

    // Bridge search.
    struct BridgeWalk;
    HalfEdge* takePredecessor(GraphData* graph, std::uint32_t v);
    bool leftStep(GraphData* graph, BridgeWalk& s);
    void rightTakesDcv(GraphData* graph, BridgeWalk& s);
    void rightStep(GraphData* graph, BridgeWalk& s);
    void growPhaseBlooms();
    void recordBloom(GraphData* graph, std::uint32_t b, std::uint32_t end1, std::uint32_t end2);
    void assignOtherLevel(GraphData* graph, std::uint32_t v);
    void formBloom(GraphData* graph, const BridgeWalk& s, std::uint32_t b, std::uint32_t bud);
    void queueAugmentation(GraphData* graph, const BridgeWalk& s);
    void makeBloom(GraphData* graph, BridgeWalk& s);

    // Path finding and augmentation.
    class Tracer;
    HalfEdge* firstCandidate(GraphData* graph, std::int32_t q, std::int32_t bloom);
    Path descend(GraphData* graph, std::int32_t high, std::int32_t low, std::int32_t bloom, std::uint8_t side);
    bool flipAlong(GraphData* graph, const PathNode* head);
    void withdraw(GraphData* graph, SearchItem* item);
    bool traceHalf(GraphData* graph, SearchItem* item, std::int32_t high, std::int32_t low, std::uint8_t side,
                   PathNode*& slot);
    void undoLeftHalf(GraphData* graph);
    bool firstVisit(GraphData* graph, SearchItem* item);
    bool secondVisit(GraphData* graph, SearchItem* item);
    void finishingVisit(GraphData* graph, SearchItem* item);

    void countAugmentation() { ++runStats_.augmentations; }
    void countBloom() { ++runStats_.blooms; }

    RunStats runStats_;
    EngineCache cache_;
    const GraphData* cacheGraph_ = nullptr;  // the graph the indexes are of
    // A phase queues and takes items by the hundred thousand: one taken and
    // done with is kept for the phase's next newItem instead of going back
    // to the arena each time. The spares go back when the phase ends.
    SearchItem* spareItems_ = nullptr;
    // The two traced halves of the augmentation in progress.
    PathNode* leftPath_ = nullptr;
    PathNode* rightPath_ = nullptr;
};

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
