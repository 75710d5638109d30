// The fast method: any maximum matching, proved by its barrier.
//
// Set up from an edge list, run, then query. A run goes through these stages:
//  1. The start. Where the average degree is high, a greedy pass first
//     matches each free vertex to a free neighbour, which on a dense graph
//     costs a few edges a vertex. Then Karp-Sipser: a vertex of one free
//     neighbour is matched to it, otherwise a free vertex to its free
//     neighbour of least free degree, until no free edge is left.
//  2. Single-source searches, one alternating tree (Edmonds, with blossoms
//     as union-find sets) from each free vertex, stopping at the first
//     augmenting path. A search that fails leaves a Hungarian tree, whose
//     vertices no later augmenting path can touch: they leave the graph.
//     Once such a search costs more than there are free vertices left,
//     meeting searches take their place (Pace::meetingDue): trees from all
//     free vertices in one queue, to the first path where two meet.
//  3. Forest passes, taken in turn with the searches while they pay (see
//     searchAndPass in the .cpp file): a pass grows trees from all free
//     vertices at once, in one queue, and flips the path where two trees
//     meet; both trees then sit out the rest of the pass. A tree that met
//     no other one is Hungarian and leaves the graph; a pass that finds no
//     path leaves a Hungarian forest, and the run ends.
//  4. Once the searches and passes spend their budgets, Micali-Vazirani
//     phases from the matching reached finish the run.
// Once the searches have cost about the graph twice over, the connected
// components are found: a free vertex alone in its component is left free
// for good, where its search would grow a Hungarian tree of the whole
// component. It leaves the graph as such a tree would, with no inner vertex.
// Once they are found, a search that has cost an eighth of the graph while
// a few other free vertices are left in its component is given up, once,
// and tried again after them: it may be the one no maximum matching covers,
// alone there by then.
// Karp-Sipser takes the vertices of many times the mean degree first, and
// ties among neighbours go by a pseudo-random rank; the greedy pass walks a
// pseudo-random permutation: no numbering of a graph can steer the start
// into matching a dense core inside itself.
// Every free vertex ends in a Hungarian tree or forest, so the inner
// vertices of all of them, with the last phase's odd vertices, form a
// Tutte-Berge barrier: an even vertex of a tree removed has edges only to
// the tree's own odd vertices and blossoms and to vertices removed before.
//
// The adjacency (CompactGraph.h) is built, numbered anew and the start
// (KarpSipser.h) run on as many threads as given; the searches, passes and
// phases run on the calling thread.
//
// Exhaustion of memory throws std::bad_alloc (the phases' graph storage
// throws OutOfMemory, one of them); the object may then only be run again
// or destroyed.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "engine/CompactGraph.h"
#include "engine/KarpSipser.h"

namespace kelpor {

// Where a run stands: the phase about to run (0 during the searches), edges
// matched, and free vertices that an augmenting path may still reach.
struct FastProgress {
    std::uint64_t phase = 0;
    std::uint64_t matched = 0;
    std::uint64_t freeLeft = 0;
};

enum class BreadthOrder { WherePaying, Always, Never };

// Whether Karp-Sipser takes the vertices of many times the mean degree
// first and breaks ties among neighbours by a pseudo-random rank (Ranked),
// or goes by number alone (Numbered).
enum class VisitOrder { Ranked, Numbered };

struct FastOptions {
    // The searches may spend budgetFactor * (n + m) * (1 + sqrt(n)) steps in
    // all, the passes passBudgetFactor * (n + m) * (1 + sqrt(n)); 0 leaves a
    // stage out. A stage stops once its budget is spent (a search or pass
    // started always ends), and the phases finish what both left.
    double budgetFactor = 4.0;
    double passBudgetFactor = 4.0;
    // The searches try a pass once they have spent passSwitchFactor * (n + m)
    // steps and the free vertices left times their recent steps per free
    // vertex come to more than that.
    double passSwitchFactor = 2.0;
    // A pass is followed by another while its steps per free vertex it
    // settled stay within passKeepFactor times the searches'.
    double passKeepFactor = 1.5;
    // Once the searches and passes have spent componentsAfter * (n + m)
    // steps, divided by the threads that find the components, the free
    // vertices left are counted per connected component, and one alone in
    // its component is left free without a search; 0: before the first
    // search.
    double componentsAfter = 2.0;
    bool karpSipserStart = true;  // off: the searches start from the empty matching
    // The greedy pass runs first where 2m / n is at least this; 0: never.
    double greedyDegree = 24.0;
    VisitOrder visitOrder = VisitOrder::Ranked;
    // Whether the vertices are numbered anew in breadth-first order before
    // the run (see orderByBreadth); by default where that pays.
    BreadthOrder breadthOrder = BreadthOrder::WherePaying;
    // Threads the run may use. One runs on the calling thread alone and
    // gives the same matching every time; with more, the size and the
    // barrier are always right but the matching may differ from run to run.
    unsigned threads = 1;
    // A thread of the start takes at least this many vertices: below, a
    // thread costs more than it saves. Tests set it low to make small
    // graphs run on many threads.
    std::uint32_t leastPerThread = 1u << 16;
};

struct FastStats {
    std::uint64_t greedyMatched = 0;   // edges the greedy pass matched
    std::uint64_t startMatched = 0;    // edges the whole start matched, greedy pass included
    std::uint64_t searches = 0;        // alternating-tree searches, from one free vertex or from all
    std::uint64_t meetingSearches = 0;  // of them from all, to the first path where two trees meet
    std::uint64_t searchSteps = 0;     // edges they looked at, and vertices their paths flipped
    std::uint64_t blossoms = 0;        // blossoms the searches and passes shrank
    std::uint64_t augmentations = 0;   // by the searches, passes and phases
    std::uint64_t phases = 0;          // phases run after the searches and passes gave up
    std::uint64_t phaseBlooms = 0;     // blooms those phases formed
    std::uint64_t passes = 0;          // forest passes
    std::uint64_t passSteps = 0;       // edges they looked at, and vertices their paths flipped
    std::uint64_t aloneLeftFree = 0;   // free vertices left without a search, alone in their components
    bool breadthOrdered = false;       // the vertices were numbered breadth-first for the run
};

class FastMatching {
public:
    using Edge = std::pair<std::uint32_t, std::uint32_t>;

    // Asked before each search, pass and phase; false stops the run there,
    // with the valid matching reached so far and no barrier (complete()
    // says so). Empty: the run goes to its end.
    using KeepGoing = std::function<bool(const FastProgress&)>;

    // `ends` holds 2 * edgeCount 1-based vertex numbers, each in 1 .. vertexCount;
    // loops and parallel edges are allowed. Nothing of `ends` is kept.
    // `threads` build the adjacency: on one, each list keeps the edges'
    // order; on more, the lists, and so the run, are the same whatever their
    // number. `keepGoing` is asked now and then as the adjacency is built,
    // with phase 0, nothing matched and every vertex free; false stops the
    // build, and every run then stops at once with nothing matched.
    FastMatching(std::uint32_t vertexCount, const std::uint32_t* ends, std::uint64_t edgeCount, unsigned threads = 1,
                 const KeepGoing& keepGoing = {});
    // The same, free to overwrite `ends` and give its pages back as the
    // adjacency is built: the caller frees it unread.
    struct ConsumeEnds {};
    FastMatching(std::uint32_t vertexCount, std::uint32_t* ends, std::uint64_t edgeCount, unsigned threads,
                 ConsumeEnds, const KeepGoing& keepGoing = {});

    // `start` is a matching of the graph to begin from, 0-based; Karp-Sipser
    // then works on the vertices it leaves free.
    void run(const FastOptions& options = {}, std::span<const Edge> start = {}, KeepGoing keepGoing = {});

    std::uint32_t vertexCount() const { return vertexCount_; }
    std::uint64_t size() const { return matchedCount_; }
    // The mate of 0-based vertex v, or kNone.
    std::uint32_t mate(std::uint32_t v) const;
    // 0-based (u, v), u < v, sorted.
    std::vector<Edge> matchedEdges() const;
    // 0-based and ascending: a set S with (n + |S| - odd(G - S)) / 2 = size().
    std::vector<std::uint32_t> barrier() const;
    const FastStats& stats() const { return stats_; }
    // Whether the last run went to its end, so that barrier() proves size() maximum.
    bool complete() const { return complete_; }

    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

private:
    class Search;

    void take(CompactGraph graph);
    std::uint32_t compactOf(std::uint32_t v) const;
    void setAsideIsolated();
    bool worthOrderingByBreadth(BreadthOrder rule) const;
    bool hasWideLayers() const;
    std::uint32_t leastRankVertex() const;
    double shareOfNearEdges() const;
    double meanLayerSize(std::uint32_t budget) const;
    std::vector<std::uint32_t> breadthFirstOrder() const;
    std::vector<std::uint32_t> breadthFirstRegions(unsigned blocks) const;
    void orderByBreadth(unsigned threads, std::uint32_t leastPerThread);
    void restoreOriginals();
    std::vector<Edge> matchedEdgesBySortedOriginals() const;
    void matchAll(const FastOptions& options, std::span<const Edge> start);
    void matchStart(std::span<const Edge> start);
    void greedyStart();
    void karpSipser(unsigned threads, std::uint32_t leastPerThread);
    std::vector<std::uint32_t> hubsFirst() const;
    std::vector<std::uint32_t> freeVertices() const;
    bool searchAndPass(const FastOptions& options, Search& search);
    std::uint64_t searchFromAll(Search& search, std::vector<std::uint32_t>& roots);
    bool isSettled(std::uint32_t v) const;
    void takeForest(std::uint64_t flipped, std::vector<std::uint32_t>& roots);
    void leaveFree(std::uint32_t v);
    void finishWithPhases();
    bool askToGoOn(std::uint64_t phase, std::uint64_t matched);
    void match(std::uint32_t u, std::uint32_t v);

    std::uint32_t vertexCount_ = 0;
    // Vertices with an edge other than a loop, renumbered 0 .. compact - 1 in
    // their order (or all vertices, where hardly any is without an edge);
    // the others are free for good and cost nothing.
    // Per compact vertex; ascending until ordered by breadth. A run that
    // orders them holds only their count until it ends.
    CompactNumbers originalOf_;
    // Once ordered by breadth: the original numbers ascending, and each
    // one's compact number, to look a vertex up.
    CompactNumbers sortedOriginal_;
    std::vector<std::uint32_t> compactOfSorted_;
    // Adjacency of the compact vertices, each neighbour once, ascending
    // until ordered by breadth.
    Array<std::uint32_t> offsets_;
    Array<std::uint32_t> targets_;

    // Per compact vertex, side by side: a search reads both for every edge.
    // The state is 4 * number + kind for the search or tree that last
    // labelled the vertex; kRemoved once it lies in a Hungarian tree.
    std::vector<VertexState> vertices_;
    std::vector<std::uint32_t> barrier_;      // compact, unsorted
    VisitOrder visitOrder_ = VisitOrder::Ranked;
    std::uint64_t matchedCount_ = 0;
    KeepGoing keepGoing_;
    bool buildStopped_ = false;      // the watch stopped the build: no graph to match
    std::uint64_t freeRemoved_ = 0;  // free vertices of Hungarian trees: free for good
    bool stopped_ = false;
    bool complete_ = false;
    unsigned threads_ = 1;  // the last run's, which the queries use too
    std::uint32_t leastPerThread_ = 1u << 16;
    FastStats stats_;
};

}  // namespace kelpor
