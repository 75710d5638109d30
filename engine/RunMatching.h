// One matching run from an edge list, by either method. The library, the
// Python module and kelpor-match all run their matchings here, so that the
// engine's graph, the starting matching and the statistics are set up, and
// the graph released, in one place.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "engine/FastMatching.h"
#include "kelpor/Method.h"

namespace kelpor {

using VertexPair = std::pair<std::uint32_t, std::uint32_t>;

// The graph: 2 * edgeCount 1-based ends, each in 1 .. vertexCount; loops
// and parallel edges as given. Read only until the engine's graph is built.
struct RunEdges {
    std::uint32_t vertexCount = 0;
    const std::uint32_t* ends = nullptr;
    std::uint64_t edgeCount = 0;
    // The same ends, where auto may take them apart as it builds its graph,
    // giving their memory back as it goes: they are garbage after, fit only
    // to be freed. mv only reads them.
    std::uint32_t* writable = nullptr;
};

struct RunSetup {
    Method method = Method::Auto;
    FastOptions fast;  // auto's; mv has none
    // A matching of the graph to begin from, 0-based; the caller has checked it.
    std::span<const VertexPair> start;
    // Asked before each search, pass and phase; false stops the run there.
    // Empty: the run goes to its end.
    FastMatching::KeepGoing keepGoing;
    // Whether a run keepGoing stopped gives its matching; a caller that
    // drops such a run spares the time to gather it.
    bool matchingIfStopped = true;
    // Called once the engine's graph is built and the ends are read no more:
    // the caller may let them go, and count the time until then as reading.
    std::function<void()> built;
};

// What a run did, by either method; the fields after augmentations are
// auto's alone, 0 for mv.
struct RunCounts {
    std::uint64_t phases = 0;         // Micali-Vazirani phases
    std::uint64_t blooms = 0;         // their blooms, and auto's blossoms
    std::uint64_t augmentations = 0;  // augmenting paths flipped
    std::uint64_t startMatched = 0;   // edges the start matched, greedy pass included
    std::uint64_t greedyMatched = 0;  // edges the greedy pass matched
    std::uint64_t searches = 0;       // alternating-tree searches
    std::uint64_t searchSteps = 0;    // edges they looked at, and vertices their paths flipped
    std::uint64_t passes = 0;         // forest passes
    std::uint64_t passSteps = 0;      // edges they looked at, and vertices their paths flipped
    bool breadthOrdered = false;      // the vertices were numbered breadth-first
};

struct RunResult {
    std::vector<VertexPair> matched;      // 0-based (u, v), u < v, sorted
    std::vector<std::uint32_t> barrier;   // ascending; empty unless complete
    RunCounts counts;
    // The run went to its end, so that the barrier proves the matching
    // maximum; otherwise keepGoing stopped it with a valid matching.
    bool complete = false;
};

RunResult runMatching(const RunEdges& edges, const RunSetup& setup);

}  // namespace kelpor
