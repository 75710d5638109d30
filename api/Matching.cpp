/*
 * Holds a matching on a graph's shared edge list, set from an optional start and then computed by
 * the engine. The constructor checks the whole start before writing it into mates_, the table by
 * vertex that the mate and edge queries read, so these answer before a run too. run hands the same
 * start to the engine and replaces the mates, barrier, stats and classes only when the engine
 * reports completion. barrier and status throw until that has happened, and the classes behind
 * status are worked out on its first valid call.
 */
#include "kelpor/Matching.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "api/GraphEdges.h"
#include "engine/GallaiEdmonds.h"
#include "engine/RunMatching.h"
#include "graph/Cores.h"
#include "kelpor/Error.h"

namespace kelpor {
namespace {

std::string startEdgeText(std::size_t k, const Edge& edge) {
    return "start edge " + std::to_string(k) + " (" + std::to_string(edge.first) + ", " + std::to_string(edge.second) +
           ")";
}

// A moved-from or default Graph holds no edges: its matchings see the empty graph.
std::shared_ptr<const detail::GraphEdges> edgesOrEmpty(const std::shared_ptr<const detail::GraphEdges>& edges) {
    // One empty list serves all such matchings, so the constructor stores no null graph_ and the
    // methods can follow it unchecked.
    static const auto empty = std::make_shared<const detail::GraphEdges>();
    return edges ? edges : empty;
}

MatchingStats statsOf(const RunCounts& counts) {
    // Filled by position: the order here has to follow the fields of MatchingStats.
    return {counts.phases,   counts.blooms,      counts.augmentations, counts.startMatched,
            counts.searches, counts.searchSteps, counts.passes,        counts.passSteps};
}

Status statusOf(VertexClass vertexClass) {
    switch (vertexClass) {
        case VertexClass::Even: return Status::Even;
        case VertexClass::Odd: return Status::Odd;
        case VertexClass::Unreached: break;
    }
    return Status::Unreached;
}

}  // namespace

// Found once, by whichever const call comes first.
struct Matching::Classes {
    std::once_flag found;
    std::vector<VertexClass> of;  // by vertex
};

Matching::Matching(const Graph& graph, MatchingOptions options)
    : graph_(edgesOrEmpty(graph.edges_)), options_(std::move(options)) {
    checkStart();
    setStart();
}

// In the order a reader would look: each edge on its own, then the pairs,
// then the graph.
void Matching::checkStart() const {
    const std::uint32_t n = graph_->vertexCount;
    // By vertex, the index of the start edge that covers it; kFree means none so far.
    std::vector<std::uint32_t> firstEdgeAt(n, kFree);
    for (std::size_t k = 0; k < options_.start.size(); ++k) {
        const Edge& edge = options_.start[k];
        for (std::uint32_t end : {edge.first, edge.second}) {
            if (end >= n) {
                throw Error(startEdgeText(k, edge) + ": vertex " + std::to_string(end) +
                            " is not below the vertex count " + std::to_string(n));
            }
        }
        // Tested before the pairs: a loop's second end would find the entry its first end just
        // made and be reported as a clash with itself.
        if (edge.first == edge.second) throw Error(startEdgeText(k, edge) + ": a loop matches no vertex");
        for (std::uint32_t end : {edge.first, edge.second}) {
            if (firstEdgeAt[end] != kFree) {
                throw Error(startEdgeText(k, edge) + ": vertex " + std::to_string(end) + " is already in " +
                            startEdgeText(firstEdgeAt[end], options_.start[firstEdgeAt[end]]));
            }
            firstEdgeAt[end] = static_cast<std::uint32_t>(k);
        }
    }
    // The start is a matching now: a graph edge (a, b) confirms the start
    // edge at a when that edge's other end is b.
    std::vector<std::uint8_t> confirmed(options_.start.size(), 0);
    const auto& ends = graph_->ends;
    for (std::size_t i = 0; i < ends.size(); i += 2) {
        const std::uint32_t a = ends[i] - 1;
        const std::uint32_t b = ends[i + 1] - 1;
        const std::uint32_t k = firstEdgeAt[a];
        // Two uncovered vertices both hold kFree, which is no index into confirmed, and a loop at
        // a covered vertex would agree with itself, so both are passed over. With start edge 0 =
        // (2, 5), a graph edge stored as 6, 3 gives a = 5 and b = 2, both covered by edge 0, and
        // confirms it.
        if (a == b || k == kFree || firstEdgeAt[b] != k) continue;
        confirmed[k] = 1;
    }
    for (std::size_t k = 0; k < options_.start.size(); ++k) {
        if (!confirmed[k]) throw Error(startEdgeText(k, options_.start[k]) + " is not an edge of the graph");
    }
}

void Matching::setStart() {
    mates_.assign(graph_->vertexCount, kFree);
    for (auto [u, v] : options_.start) {
        mates_[u] = v;
        mates_[v] = u;
    }
    size_ = options_.start.size();
}

void Matching::run() { run(std::function<bool()>{}); }

bool Matching::run(const std::function<bool()>& keepGoing) {
    RunSetup setup;
    setup.method = options_.method;
    setup.fast.threads = threadsToUse(options_.threads);
    // The start comes from the options, not from mates_: a second run begins where the first did.
    setup.start = options_.start;
    if (keepGoing) setup.keepGoing = [&keepGoing](const FastProgress&) { return keepGoing(); };
    // A stopped run leaves the object as it was.
    setup.matchingIfStopped = false;
    RunResult result = runMatching({graph_->vertexCount, graph_->ends.data(), graph_->edgeCount()}, setup);
    if (!result.complete) return false;
    std::vector<std::uint32_t> mates(graph_->vertexCount, kFree);
    for (auto [u, v] : result.matched) {
        mates[u] = v;
        mates[v] = u;
    }
    // A once_flag can't be reset, so new mates need a new Classes for status() to fill.
    auto classes = std::make_shared<Classes>();
    // Nothing below allocates: a run that ran out of memory left the object as it was.
    mates_ = std::move(mates);
    size_ = result.matched.size();
    barrier_ = std::move(result.barrier);
    stats_ = statsOf(result.counts);
    classes_ = std::move(classes);
    ran_ = true;
    return true;
}

std::optional<std::uint32_t> Matching::mate(std::uint32_t v) const {
    if (v >= mates_.size()) {
        throw Error("vertex " + std::to_string(v) + " is not below the vertex count " + std::to_string(mates_.size()));
    }
    if (mates_[v] == kFree) return std::nullopt;
    return mates_[v];
}

std::vector<Edge> Matching::matchedEdges() const {
    std::vector<Edge> edges;
    edges.reserve(size_);
    for (std::uint32_t u = 0; u < mates_.size(); ++u) {
        // A pair stands in mates_ at both ends; taking it at the lower one lists it once, in order
        // of that end.
        if (mates_[u] != kFree && u < mates_[u]) edges.emplace_back(u, mates_[u]);
    }
    return edges;
}

const std::vector<std::uint32_t>& Matching::barrier() const {
    if (!ran_) throw Error("barrier(): run() has not completed");
    return barrier_;
}

std::vector<std::uint64_t> Matching::matchedEdgeIds() const {
    std::vector<std::uint64_t> ids;
    ids.reserve(size_);
    std::vector<bool> reported(mates_.size());  // by the pair's lower end
    const auto& ends = graph_->ends;
    for (std::uint64_t k = 0; k < ends.size() / 2; ++k) {
        const std::uint32_t a = ends[2 * k] - 1;
        const std::uint32_t b = ends[2 * k + 1] - 1;
        // Of parallel edges only the first counts: with 1 and 2 matched, edges (1, 2) and (2, 1)
        // give the first one's id alone.
        if (a == b || mates_[a] != b || reported[std::min(a, b)]) continue;
        reported[std::min(a, b)] = true;
        ids.push_back(k);
    }
    return ids;
}

Status Matching::status(std::uint32_t v) const {
    if (!ran_) throw Error("status(): run() has not completed");
    if (v >= mates_.size()) {
        throw Error("vertex " + std::to_string(v) + " is not below the vertex count " + std::to_string(mates_.size()));
    }
    // mates_ goes to the classifier as it is, so both sides must mark a free vertex alike.
    static_assert(kFree == kNoMate);
    // Concurrent first calls wait here while one fills the classes; if that one throws, the flag
    // stays unset and another call tries again.
    std::call_once(classes_->found, [this] {
        classes_->of = gallaiEdmondsClasses(graph_->vertexCount, graph_->ends.data(), graph_->edgeCount(), mates_);
    });
    return statusOf(classes_->of[v]);
}

}  // namespace kelpor
