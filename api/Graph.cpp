/*
 * Turns a caller's edges or a graph file into one edge list with 1-based ends, held behind a
 * shared pointer, and answers in 0-based vertices. Both ways fill a fresh GraphEdges and hand it
 * to edges_ only once it is complete, so a throw leaves no half-built graph. The accessors take a
 * null edges_ as the empty graph.
 */
#include "kelpor/Graph.h"

#include <memory>
#include <string>
#include <utility>

#include "api/GraphEdges.h"
#include "graph/Formats.h"
#include "graph/Reader.h"
#include "kelpor/Error.h"

namespace kelpor {
namespace {

std::uint32_t checkedVertexCount(std::uint64_t vertexCount) {
    // Tested on 64 bits, before the cast: narrowed first, 2^32 + 5 would arrive here as 5.
    if (vertexCount > Graph::kMaxCount) {
        throw Error("the vertex count " + std::to_string(vertexCount) + " is above " +
                    std::to_string(Graph::kMaxCount));
    }
    return static_cast<std::uint32_t>(vertexCount);
}

std::string edgeText(std::uint64_t k, const Edge& edge) {
    return "edge " + std::to_string(k) + " (" + std::to_string(edge.first) + ", " + std::to_string(edge.second) + ")";
}

InputFormat inputFormatOf(Format format) {
    switch (format) {
        case Format::Dimacs: return InputFormat::Dimacs;
        case Format::Mtx: return InputFormat::Mtx;
        case Format::Edges: return InputFormat::Edges;
        case Format::Grf: break;
    }
    return InputFormat::Grf;
}

// The grf reader's messages end in a line feed, which is the terminal's, not the message's.
std::string readFailure(const std::string& path, std::string message) {
    while (!message.empty() && message.back() == '\n') message.pop_back();
    return path + ": " + message;
}

}  // namespace

Graph::Graph(std::uint64_t vertexCount, const Edge* edges, std::uint64_t edgeCount) {
    auto made = std::make_shared<detail::GraphEdges>();
    made->vertexCount = checkedVertexCount(vertexCount);
    if (edgeCount > kMaxCount) {
        throw Error("the edge count " + std::to_string(edgeCount) + " is above " + std::to_string(kMaxCount));
    }
    // Two entries per edge; the limit is tested first, so an absurd count throws an Error instead
    // of asking for the memory.
    made->ends.reserve(2 * edgeCount);
    for (std::uint64_t k = 0; k < edgeCount; ++k) {
        for (std::uint32_t end : {edges[k].first, edges[k].second}) {
            if (end >= made->vertexCount) {
                throw Error(edgeText(k, edges[k]) + ": vertex " + std::to_string(end) + " is not below the vertex count " +
                            std::to_string(made->vertexCount));
            }
            // The bound check keeps end + 1 at or below the vertex count, so it can't wrap; edge
            // (0, 2) is stored as 1, 3.
            made->ends.push_back(end + 1);
        }
    }
    edges_ = std::move(made);
}

Graph::Graph(std::uint64_t vertexCount, std::initializer_list<Edge> edges)
    : Graph(vertexCount, edges.begin(), edges.size()) {}

Graph Graph::read(const std::string& path, std::optional<Format> format) {
    // A format the caller names wins over what the path suggests.
    const InputFormat input = format ? inputFormatOf(*format) : formatOfPath(path);
    ReadOptions options;
    options.limits = kBatchLimits;
    options.into = ReadInto::EdgeList;
    options.gunzip = true;
    ReadResult result = readGraphIn(input, path, options);
    if (!result.ok()) throw Error(readFailure(path, std::move(result.message)));
    auto made = std::make_shared<detail::GraphEdges>();
    made->vertexCount = result.edges.vertexCount;
    // Copied with no + 1: edge() takes 1 off these ends as it does off the constructor's.
    made->ends.assign(result.edges.ends.begin(), result.edges.ends.end());
    Graph graph;
    graph.edges_ = std::move(made);
    return graph;
}

std::uint32_t Graph::vertexCount() const { return edges_ ? edges_->vertexCount : 0; }

std::uint64_t Graph::edgeCount() const { return edges_ ? edges_->edgeCount() : 0; }

Edge Graph::edge(std::uint64_t k) const {
    // edgeCount() is 0 for a null edges_, so this also keeps the return below from following it.
    if (k >= edgeCount()) {
        throw Error("edge " + std::to_string(k) + " is not below the edge count " + std::to_string(edgeCount()));
    }
    return {edges_->ends[2 * k] - 1, edges_->ends[2 * k + 1] - 1};
}

}  // namespace kelpor
