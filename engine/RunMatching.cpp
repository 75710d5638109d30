/*
 * Takes an edge list through one matching run, by the fast method or the level-searching engine,
 * and gathers a RunResult. Both paths keep one order: build the graph, call `built`, run from the
 * given start, then read out the results. The engine path keeps its matching in half-edge flags
 * and its barrier in vertex levels, so both are read before the graph is freed.
 */
#include "engine/RunMatching.h"

#include <algorithm>

#include "engine/CompactGraph.h"
#include "engine/Engine.h"
#include "graph/Records.h"
#include "graph/Storage.h"

namespace kelpor {
namespace {

// The values are matched to RunCounts by position, so their order must follow its fields. Blossoms
// and phase blooms share one count: 3 and 2 give 5.
RunCounts countsOf(const FastStats& fast) {
    return {fast.phases,       fast.blossoms + fast.phaseBlooms, fast.augmentations, fast.startMatched,
            fast.greedyMatched, fast.searches,                    fast.searchSteps,   fast.passes,
            fast.passSteps,     fast.breadthOrdered};
}

FastMatching fastMatchingOf(const RunEdges& edges, unsigned threads, const FastMatching::KeepGoing& keepGoing) {
    if (edges.writable == nullptr) {
        return FastMatching(edges.vertexCount, edges.ends, edges.edgeCount, threads, keepGoing);
    }
    return FastMatching(edges.vertexCount, edges.writable, edges.edgeCount, threads, FastMatching::ConsumeEnds{},
                        keepGoing);
}

// A run whose build the watch stopped ends at once, with nothing matched:
// reported as one stopped before its first search.
RunResult runAuto(const RunEdges& edges, const RunSetup& setup) {
    // A thread count of 0 becomes 1, and a small edge list is built on one thread whatever was
    // asked.
    const unsigned buildThreads = edges.edgeCount < kLeastEdgesOnThreads ? 1 : std::max(setup.fast.threads, 1u);
    FastMatching matching = fastMatchingOf(edges, buildThreads, setup.keepGoing);
    if (setup.built) setup.built();
    matching.run(setup.fast, setup.start, setup.keepGoing);
    RunResult result;
    result.complete = matching.complete();
    if (result.complete || setup.matchingIfStopped) result.matched = matching.matchedEdges();
    if (result.complete) result.barrier = matching.barrier();
    result.counts = countsOf(matching.stats());
    return result;
}

// The engine's graph, released however the run ends.
struct EngineGraph {
    GraphData* graph;
    ~EngineGraph() { freeGraph(graph); }
};

// A run of the engine starts from whatever the half-edges' flags hold.
void markStart(GraphData* graph, std::span<const VertexPair> start) {
    for (auto [u, v] : start) {
        // Only the first half-edge to v is marked, so one of several parallel edges is matched.
        // Its twin needs the flag too, since v's mate is found in v's own list.
        for (HalfEdge* h = graph->vertices[u].edges; h != nullptr; h = h->next) {
            if (static_cast<std::uint32_t>(h->target) == v) {
                h->matched = 1;
                h->twin->matched = 1;
                break;
            }
        }
    }
}

// Where an mv run stands before its next phase, as the fast method reports it.
MatchingEngine::PhaseHook phaseHookOf(const RunSetup& setup, std::uint64_t vertexCount) {
    if (!setup.keepGoing) return {};
    const std::uint64_t startMatched = setup.start.size();
    // The hook refers to the setup's `keepGoing`, so the setup must outlive it. Each augmentation
    // adds one edge: with 10 vertices, 3 edges at the start and 1 augmentation, it reports 4
    // matched and 2 vertices free.
    return [&keepGoing = setup.keepGoing, startMatched, vertexCount](const RunStats& done) {
        const std::uint64_t matched = startMatched + done.augmentations;
        return keepGoing(FastProgress{done.phases + 1, matched, vertexCount - 2 * matched});
    };
}

RunResult runMv(const RunEdges& edges, const RunSetup& setup) {
    const EngineGraph owned{buildGraph(edges.vertexCount, edges.ends, static_cast<std::uint32_t>(edges.edgeCount))};
    if (setup.built) setup.built();
    markStart(owned.graph, setup.start);
    MatchingEngine engine;
    RunResult result;
    result.complete = engine.computeMaximumMatching(owned.graph, phaseHookOf(setup, edges.vertexCount));
    if (result.complete || setup.matchingIfStopped) result.matched = matchedEdges(owned.graph);
    // The levels prove a barrier only after a phase that found no augmenting path.
    if (result.complete) result.barrier = barrierVertices(owned.graph);
    const RunStats& run = engine.lastRunStats();
    result.counts.phases = run.phases;
    result.counts.blooms = run.blooms;
    result.counts.augmentations = run.augmentations;
    return result;
}

}  // namespace

RunResult runMatching(const RunEdges& edges, const RunSetup& setup) {
    return setup.method == Method::Mv ? runMv(edges, setup) : runAuto(edges, setup);
}

}  // namespace kelpor
