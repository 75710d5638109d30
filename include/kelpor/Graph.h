// An undirected graph for the matching: vertices 0 .. n-1 and a list of edges,
// loops and parallel edges kept as given.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "kelpor/Export.h"

namespace kelpor {

// An edge or a matched pair: its two 0-based vertices.
using Edge = std::pair<std::uint32_t, std::uint32_t>;

// The file formats Graph::read takes (see the README).
enum class Format {
    Grf,     // the program's own: "p n m", then "a u v" lines
    Dimacs,  // "p edge n m", then "e u v" lines
    Mtx,     // Matrix Market coordinate: entry (i, j) is the edge i-j
    Edges,   // a plain edge list: one "u v" pair a line, vertices from 0
};

namespace detail {

// A contiguous range of edges: std::data and std::size apply, and the data is Edge.
template <class Edges, class = void>
struct IsEdgeRange : std::false_type {};
template <class Edges>
struct IsEdgeRange<Edges, std::void_t<decltype(std::data(std::declval<const Edges&>())),
                                      decltype(std::size(std::declval<const Edges&>()))>>
    : std::is_convertible<decltype(std::data(std::declval<const Edges&>())), const Edge*> {};

// A graph's vertex count and edges, never changed once made.
struct GraphEdges;

}  // namespace detail

// Owns its edges, which every Matching of it shares: a matching stays valid
// whatever becomes of the Graph object. Moving is cheap and leaves an empty
// graph behind; copying is not allowed.
class KELPOR_API Graph {
public:
    // The most vertices and the most edges a graph may have: 2^31 - 1.
    static constexpr std::uint64_t kMaxCount = 0x7FFFFFFF;

    // An empty graph: no vertex, no edge.
    Graph() = default;
    // `vertexCount` vertices and the `edgeCount` edges from `edges` on, each
    // end below vertexCount. Throws Error naming the first edge with an end
    // out of range, or a count above kMaxCount.
    Graph(std::uint64_t vertexCount, const Edge* edges, std::uint64_t edgeCount);
    // The same for a braced list: Graph g(3, {{0, 1}, {1, 2}}).
    Graph(std::uint64_t vertexCount, std::initializer_list<Edge> edges);
    // The same for a contiguous range of Edge: a std::vector, a std::array,
    // a C array, a std::span.
    template <class Edges, std::enable_if_t<detail::IsEdgeRange<Edges>::value, int> = 0>
    Graph(std::uint64_t vertexCount, const Edges& edges) : Graph(vertexCount, std::data(edges), std::size(edges)) {}

    // Reads a graph file. Without a format, a name ending in ".mtx" is Matrix
    // Market, in ".dimacs" or ".col" DIMACS, in ".edges" or ".edgelist" a
    // plain edge list, anything else grf. Throws Error
    // "<path>: <the reader's message>" when the file cannot be read or is malformed.
    static Graph read(const std::string& path, std::optional<Format> format = std::nullopt);

    // Take other's edges and leave it empty.
    Graph(Graph&& other) noexcept = default;
    Graph& operator=(Graph&& other) noexcept = default;
    // A graph may be large: copies are not made by accident.
    Graph(const Graph&) = delete;
    Graph& operator=(const Graph&) = delete;
    ~Graph() = default;

    // n: the vertices are 0 .. n-1.
    std::uint32_t vertexCount() const;
    std::uint64_t edgeCount() const;
    // Edge k, 0-based, its ends in the order given. Throws Error for k >= edgeCount().
    Edge edge(std::uint64_t k) const;

private:
    friend class Matching;

    std::shared_ptr<const detail::GraphEdges> edges_;  // none: the empty graph
};

}  // namespace kelpor
