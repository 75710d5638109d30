// A maximum-cardinality matching of a Graph, with a barrier that proves it
// maximum. Set up, run, then query:
//
//     kelpor::Matching matching(graph);
//     matching.run();
//     matching.size();
//
// Threads: distinct Matching objects may run in distinct threads at once,
// with either method; a Graph may be shared by matchings in many threads.
// One object must not be changed from two threads at once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "kelpor/Export.h"
#include "kelpor/Graph.h"
#include "kelpor/Method.h"

namespace kelpor {

// How run() goes. Every member has a default, so that designated
// initializers may leave any out: {.method = Method::Mv}.
struct MatchingOptions {
    Method method = Method::Auto;  // the algorithm
    // Edges to start from, 0-based. They must form a matching of the graph:
    // each one an edge of it (a loop matches nothing) and no vertex in two.
    // A run keeps every vertex they match matched, though not always to the
    // same mate.
    std::vector<Edge> start = {};
    // Threads the run may use; 0: every core the process may run on (its
    // CPU affinity), at most 1024. One, the default, runs on the calling
    // thread alone and gives the same matching every time; with more, auto
    // may give another maximum matching from run to run. mv runs on one.
    unsigned threads = 1;
};

// What a run did; phases, blooms and augmentations for both methods.
struct MatchingStats {
    std::uint64_t phases = 0;         // Micali-Vazirani phases
    std::uint64_t blooms = 0;         // blooms, and auto's blossoms
    std::uint64_t augmentations = 0;  // augmenting paths flipped
    std::uint64_t startMatched = 0;   // auto: edges Karp-Sipser matched
    std::uint64_t searches = 0;       // auto: alternating-tree searches
    std::uint64_t searchSteps = 0;    // auto: edges those searches looked at
    std::uint64_t passes = 0;         // auto: forest passes
    std::uint64_t passSteps = 0;      // auto: edges those passes looked at
};

// A vertex's Gallai-Edmonds class: the same whichever maximum matching is found.
enum class Status {
    Even,       // D: some maximum matching leaves it free
    Odd,        // A: outside D, with a neighbour in D
    Unreached,  // C: the rest; every maximum matching covers it, within C
};

// One matching of one graph: construct, run(), then query.
class KELPOR_API Matching {
public:
    // Checks options.start against the graph and throws Error naming the
    // vertex or the edge that breaks it. The matching shares the graph's
    // edges: the Graph object may be moved from or destroyed meanwhile.
    explicit Matching(const Graph& graph, MatchingOptions options = {});

    // Computes a maximum matching from options.start. Running again starts
    // from options.start again and gives the same result.
    void run();
    // The same, asking keepGoing before each search, pass and phase of the
    // run, and as auto builds its graph. Returns true when the run
    // completed; false when keepGoing said stop, and then the object is as
    // it was before the call.
    bool run(const std::function<bool()>& keepGoing);

    // Until run() completes the queries below see the starting matching.
    std::uint64_t size() const { return size_; }
    // The mate of vertex v, or none when v is free. Throws Error for v >= n.
    std::optional<std::uint32_t> mate(std::uint32_t v) const;
    // The matched pairs (u, v), u < v, sorted.
    std::vector<Edge> matchedEdges() const;
    // The same as indexes into the graph's edge list, ascending. Where
    // parallel edges join a matched pair, the lowest of their indexes.
    std::vector<std::uint64_t> matchedEdgeIds() const;
    // A set S of vertices, ascending, with (n + |S| - odd(G - S)) / 2 = size(),
    // odd(G - S) counting the components of odd size once S is removed; no
    // matching is larger. Throws Error before run() has completed.
    const std::vector<std::uint32_t>& barrier() const;
    // Vertex v's class. Throws Error for v >= n, and before run() has
    // completed. The first call finds every vertex's, in O(m α(m, n)).
    Status status(std::uint32_t v) const;
    // The last completed run's; zero before.
    const MatchingStats& stats() const { return stats_; }

private:
    static constexpr std::uint32_t kFree = 0xFFFFFFFFu;

    struct Classes;

    void checkStart() const;
    void setStart();

    std::shared_ptr<const detail::GraphEdges> graph_;
    MatchingOptions options_;
    std::vector<std::uint32_t> mates_;  // per vertex, kFree when free
    std::uint64_t size_ = 0;
    std::vector<std::uint32_t> barrier_;
    bool ran_ = false;
    MatchingStats stats_;
    // Found on the first status() call; a run makes a new one.
    std::shared_ptr<Classes> classes_;
};

}  // namespace kelpor
