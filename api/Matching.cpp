#include "kelpor/Matching.h"

#include <algorithm>
#include <mutex>
#include <string>

#include "engine/Engine.h"
#include "engine/FastMatching.h"
#include "engine/GallaiEdmonds.h"
#include "graph/Records.h"
#include "graph/Storage.h"
#include "kelpor/Error.h"

namespace kelpor {
namespace {

// What a run leaves, built aside so that a run that fails changes nothing.
struct RunResult {
    std::vector<Edge> matched;
    std::vector<std::uint32_t> barrier;
    MatchingStats stats;
};

std::string startEdgeText(std::size_t k, const Edge& edge) {
    return "start edge " + std::to_string(k) + " (" + std::to_string(edge.first) + ", " + std::to_string(edge.second) +
           ")";
}

RunResult runAuto(const Graph& graph, std::span<const std::uint32_t> ends, std::span<const Edge> start) {
    FastMatching matching(graph.vertexCount(), ends.data(), ends.size() / 2);
    matching.run(FastOptions{}, start);
    const FastStats& fast = matching.stats();
    return {matching.matchedEdges(), matching.barrier(),
            MatchingStats{fast.phases, fast.blossoms + fast.phaseBlooms, fast.augmentations, fast.startMatched,
                          fast.searches, fast.searchSteps, fast.passes, fast.passSteps}};
}

// A run of the engine starts from whatever the half-edges' flags hold.
void markMatched(GraphData* graph, std::span<const Edge> start) {
    for (auto [u, v] : start) {
        for (HalfEdge* h = graph->vertices[u].edges; h != nullptr; h = h->next) {
            if (static_cast<std::uint32_t>(h->target) == v) {
                h->matched = 1;
                h->twin->matched = 1;
                break;
            }
        }
    }
}

RunResult runMv(const Graph& graph, std::span<const std::uint32_t> ends, std::span<const Edge> start) {
    struct Owned {
        GraphData* graph;
        ~Owned() { freeGraph(graph); }
    } owned{buildGraph(graph.vertexCount(), ends.data(), static_cast<std::uint32_t>(ends.size() / 2))};
    markMatched(owned.graph, start);
    MatchingEngine engine;
    engine.computeMaximumMatching(owned.graph);
    const RunStats& run = engine.lastRunStats();
    return {matchedEdges(owned.graph), barrierVertices(owned.graph),
            MatchingStats{run.phases, run.blooms, run.augmentations, 0, 0, 0, 0, 0}};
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

Matching::Matching(const Graph& graph, MatchingOptions options) : graph_(&graph), options_(std::move(options)) {
    checkStart();
    setStart();
}

// In the order a reader would look: each edge on its own, then the pairs,
// then the graph.
void Matching::checkStart() const {
    const std::uint32_t n = graph_->vertexCount();
    std::vector<std::uint32_t> firstEdgeAt(n, kFree);
    for (std::size_t k = 0; k < options_.start.size(); ++k) {
        const Edge& edge = options_.start[k];
        for (std::uint32_t end : {edge.first, edge.second}) {
            if (end >= n) {
                throw Error(startEdgeText(k, edge) + ": vertex " + std::to_string(end) +
                            " is not below the vertex count " + std::to_string(n));
            }
        }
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
    const auto& ends = graph_->ends_;
    for (std::size_t i = 0; i < ends.size(); i += 2) {
        const std::uint32_t a = ends[i] - 1;
        const std::uint32_t b = ends[i + 1] - 1;
        const std::uint32_t k = firstEdgeAt[a];
        if (a == b || k == kFree || firstEdgeAt[b] != k) continue;
        confirmed[k] = 1;
    }
    for (std::size_t k = 0; k < options_.start.size(); ++k) {
        if (!confirmed[k]) throw Error(startEdgeText(k, options_.start[k]) + " is not an edge of the graph");
    }
}

void Matching::setStart() {
    mates_.assign(graph_->vertexCount(), kFree);
    for (auto [u, v] : options_.start) {
        mates_[u] = v;
        mates_[v] = u;
    }
    size_ = options_.start.size();
}

void Matching::run() {
    const std::span<const std::uint32_t> ends(graph_->ends_);
    RunResult result = options_.method == Method::Mv ? runMv(*graph_, ends, options_.start)
                                                     : runAuto(*graph_, ends, options_.start);
    std::vector<std::uint32_t> mates(graph_->vertexCount(), kFree);
    for (auto [u, v] : result.matched) {
        mates[u] = v;
        mates[v] = u;
    }
    auto classes = std::make_shared<Classes>();
    // Nothing below allocates: a run that ran out of memory left the object as it was.
    mates_ = std::move(mates);
    size_ = result.matched.size();
    barrier_ = std::move(result.barrier);
    stats_ = result.stats;
    classes_ = std::move(classes);
    ran_ = true;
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
    const auto& ends = graph_->ends_;
    for (std::uint64_t k = 0; k < ends.size() / 2; ++k) {
        const std::uint32_t a = ends[2 * k] - 1;
        const std::uint32_t b = ends[2 * k + 1] - 1;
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
    static_assert(kFree == kNoMate);
    std::call_once(classes_->found, [this] {
        classes_->of = gallaiEdmondsClasses(graph_->vertexCount(), graph_->ends_.data(), graph_->edgeCount(), mates_);
    });
    return statusOf(classes_->of[v]);
}

}  // namespace kelpor
