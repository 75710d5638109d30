#include "tests/support/TestGraphs.h"

#include <algorithm>
#include <numeric>
#include <set>
#include <stdexcept>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/max_cardinality_matching.hpp>

#include "cli/MatchCommand.h"
#include "engine/Engine.h"
#include "graph/Reader.h"
#include "graph/Storage.h"

namespace kelpor::testing {

std::string EdgeList::toFileText() const {
    std::string text = "p " + std::to_string(vertexCount) + " " + std::to_string(edges.size()) + "\n";
    for (auto [u, v] : edges) text += "a " + std::to_string(u + 1) + " " + std::to_string(v + 1) + "\n";
    return text;
}

OwnedGraph& OwnedGraph::operator=(OwnedGraph&& other) noexcept {
    if (this != &other) {
        freeGraph(graph_);
        graph_ = other.graph_;
        other.graph_ = nullptr;
    }
    return *this;
}

OwnedGraph::~OwnedGraph() { freeGraph(graph_); }

OwnedGraph graphFromText(const std::string& text) {
    ReadResult result = readGraphFromText(text, kBatchLimits);
    if (!result.ok()) throw std::runtime_error("fixture does not read: " + result.message);
    return OwnedGraph(result.graph);
}

OwnedGraph graphFromEdges(const EdgeList& list) {
    OwnedGraph graph(createGraph(list.vertexCount, static_cast<std::uint32_t>(list.edges.size())));
    for (auto [u, v] : list.edges) addEdge(graph.get(), u + 1, v + 1);
    return graph;
}

const char* shapeName(Shape shape) {
    switch (shape) {
        case Shape::SparseMulti: return "sparse with loops and parallel edges";
        case Shape::DenseSimple: return "dense simple";
        case Shape::OddCycleChain: return "chain of odd cycles with chords";
        case Shape::TreePlus: return "tree with extra edges";
        case Shape::Triangles: return "triangle-rich";
        case Shape::Grid: return "grid";
    }
    return "?";
}

const char* shapeTestName(Shape shape) {
    static const char* const names[] = {"SparseMulti", "DenseSimple", "OddCycleChain", "TreePlus", "Triangles", "Grid"};
    return names[static_cast<int>(shape)];
}

void PrintTo(Shape shape, std::ostream* os) { *os << shapeName(shape); }

namespace {

using Edges = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

std::uint32_t pick(std::mt19937_64& random, std::uint32_t low, std::uint32_t high) {
    return std::uniform_int_distribution<std::uint32_t>(low, high)(random);
}

Edges sparseMulti(std::uint32_t n, std::mt19937_64& random) {
    Edges edges;
    const std::uint32_t m = pick(random, 0, 2 * n + 2);
    for (std::uint32_t k = 0; k < m; ++k) {
        const std::uint32_t u = pick(random, 0, n - 1);
        // About one edge in eight is a loop or repeats the previous one.
        const std::uint32_t roll = pick(random, 0, 15);
        if (roll == 0) {
            edges.emplace_back(u, u);
        } else if (roll == 1 && !edges.empty()) {
            edges.push_back(edges.back());
        } else {
            edges.emplace_back(u, pick(random, 0, n - 1));
        }
    }
    return edges;
}

Edges denseSimple(std::uint32_t n, std::mt19937_64& random) {
    Edges edges;
    const double p = std::uniform_real_distribution<double>(0.2, 0.9)(random);
    std::bernoulli_distribution coin(p);
    for (std::uint32_t u = 0; u < n; ++u) {
        for (std::uint32_t v = u + 1; v < n; ++v) {
            if (coin(random)) edges.emplace_back(u, v);
        }
    }
    return edges;
}

Edges oddCycleChain(std::uint32_t n, std::mt19937_64& random) {
    Edges edges;
    std::uint32_t start = 0;
    std::uint32_t previous = 0;
    while (start + 3 <= n) {
        std::uint32_t length = 3 + 2 * pick(random, 0, 3);
        length = std::min(length, (n - start) % 2 == 0 ? n - start - 1 : n - start);
        for (std::uint32_t k = 0; k < length; ++k) edges.emplace_back(start + k, start + (k + 1) % length);
        if (start != 0) edges.emplace_back(previous, start + pick(random, 0, length - 1));
        previous = start + pick(random, 0, length - 1);
        start += length;
    }
    const std::uint32_t chords = n == 0 ? 0 : pick(random, 0, n / 4 + 1);
    for (std::uint32_t k = 0; k < chords && n > 1; ++k) edges.emplace_back(pick(random, 0, n - 1), pick(random, 0, n - 1));
    return edges;
}

Edges treePlus(std::uint32_t n, std::mt19937_64& random) {
    Edges edges;
    for (std::uint32_t v = 1; v < n; ++v) edges.emplace_back(pick(random, 0, v - 1), v);
    const std::uint32_t extra = pick(random, 0, n / 8 + 2);
    for (std::uint32_t k = 0; k < extra && n > 1; ++k) {
        const std::uint32_t u = pick(random, 0, n - 1);
        const std::uint32_t v = pick(random, 0, n - 1);
        if (u != v) edges.emplace_back(u, v);
    }
    return edges;
}

Edges triangles(std::uint32_t n, std::mt19937_64& random) {
    Edges edges;
    if (n < 3) return sparseMulti(n, random);
    const std::uint32_t count = pick(random, 1, n);
    for (std::uint32_t k = 0; k < count; ++k) {
        const std::uint32_t a = pick(random, 0, n - 1);
        const std::uint32_t b = pick(random, 0, n - 1);
        const std::uint32_t c = pick(random, 0, n - 1);
        if (a == b || b == c || a == c) continue;
        edges.emplace_back(a, b);
        edges.emplace_back(b, c);
        edges.emplace_back(c, a);
    }
    return edges;
}

Edges grid(std::uint32_t& n, std::mt19937_64& random) {
    const std::uint32_t rows = pick(random, 1, std::max<std::uint32_t>(1, n / 2));
    const std::uint32_t columns = std::max<std::uint32_t>(1, n / rows);
    n = rows * columns;
    Edges edges;
    std::bernoulli_distribution keep(0.85);
    for (std::uint32_t r = 0; r < rows; ++r) {
        for (std::uint32_t c = 0; c < columns; ++c) {
            const std::uint32_t v = r * columns + c;
            if (c + 1 < columns && keep(random)) edges.emplace_back(v, v + 1);
            if (r + 1 < rows && keep(random)) edges.emplace_back(v, v + columns);
        }
    }
    return edges;
}

void shuffleAndRelabel(EdgeList& list, std::mt19937_64& random) {
    std::vector<std::uint32_t> label(list.vertexCount);
    std::iota(label.begin(), label.end(), 0u);
    std::shuffle(label.begin(), label.end(), random);
    std::shuffle(list.edges.begin(), list.edges.end(), random);
    for (auto& [u, v] : list.edges) {
        u = label[u];
        v = label[v];
        if (pick(random, 0, 1)) std::swap(u, v);
    }
}

}  // namespace

EdgeList randomGraph(Shape shape, std::uint32_t maxVertices, std::mt19937_64& random) {
    EdgeList list;
    std::uint32_t n = pick(random, 1, std::max<std::uint32_t>(1, maxVertices));
    switch (shape) {
        case Shape::SparseMulti: list.edges = sparseMulti(n, random); break;
        case Shape::DenseSimple: list.edges = denseSimple(std::min<std::uint32_t>(n, 80), random); n = std::min<std::uint32_t>(n, 80); break;
        case Shape::OddCycleChain: list.edges = oddCycleChain(n, random); break;
        case Shape::TreePlus: list.edges = treePlus(n, random); break;
        case Shape::Triangles: list.edges = triangles(n, random); break;
        case Shape::Grid: list.edges = grid(n, random); break;
    }
    list.vertexCount = n;
    shuffleAndRelabel(list, random);
    return list;
}

std::size_t oracleMatchingSize(const kelpor::EdgeList& list) {
    using BoostGraph = boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS>;
    BoostGraph g(list.vertexCount);
    std::set<std::pair<std::uint32_t, std::uint32_t>> seen;
    for (auto [u, v] : list.edges) {
        if (u == v) continue;
        if (seen.insert(std::minmax(u, v)).second) boost::add_edge(u, v, g);
    }
    std::vector<boost::graph_traits<BoostGraph>::vertex_descriptor> mate(list.vertexCount);
    boost::edmonds_maximum_cardinality_matching(g, &mate[0]);
    return boost::matching_size(g, &mate[0]);
}

std::string matchingViolation(const GraphData* graph) {
    for (std::uint32_t u = 0; u < graph->vertexCount; ++u) {
        int matchedHalves = 0;
        for (const HalfEdge* h = graph->vertices[u].edges; h != nullptr; h = h->next) {
            if (h->twin->twin != h) return "half-edge of vertex " + std::to_string(u) + " is not its twin's twin";
            if (h->matched != h->twin->matched) {
                return "edge " + std::to_string(u) + "-" + std::to_string(h->target) + " has unequal matched flags";
            }
            if (h->matched && h->target == static_cast<std::int32_t>(u)) {
                return "self-loop at vertex " + std::to_string(u) + " is matched";
            }
            if (h->matched) ++matchedHalves;
        }
        if (matchedHalves > 1) return "vertex " + std::to_string(u) + " matched twice";
    }
    return {};
}

std::size_t matchingSize(const GraphData* graph) {
    std::size_t halves = 0;
    for (std::uint32_t u = 0; u < graph->vertexCount; ++u) {
        for (const HalfEdge* h = graph->vertices[u].edges; h != nullptr; h = h->next) halves += h->matched;
    }
    return halves / 2;
}

Solution matchingSolution(const GraphData* graph) {
    Solution solution;
    for (auto [u, v] : matchedEdges(graph)) solution.matched.emplace_back(u + 1, v + 1);
    solution.size = solution.matched.size();
    return solution;
}

Solution certifiedSolution(const GraphData* graph) { return resultOf(graph); }

std::vector<std::uint8_t> matchedFlags(const GraphData* graph) {
    std::vector<std::uint8_t> flags;
    for (std::uint32_t u = 0; u < graph->vertexCount; ++u) {
        for (const HalfEdge* h = graph->vertices[u].edges; h != nullptr; h = h->next) flags.push_back(h->matched);
    }
    return flags;
}

void matchByHand(GraphData* graph, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& edges) {
    for (auto [u, v] : edges) {
        HalfEdge* h = graph->vertices[u].edges;
        while (h != nullptr && h->target != static_cast<std::int32_t>(v)) h = h->next;
        if (h == nullptr) throw std::invalid_argument("matchByHand: not an edge");
        h->matched = 1;
        h->twin->matched = 1;
    }
}

namespace {
template <class Next>
std::vector<std::int32_t> targets(const HalfEdge* h, Next next) {
    std::vector<std::int32_t> result;
    for (; h != nullptr; h = next(h)) result.push_back(h->target);
    return result;
}
}  // namespace

std::vector<std::int32_t> adjacency(const GraphData* graph, std::uint32_t v) {
    return targets(graph->vertices[v].edges, [](const HalfEdge* h) { return h->next; });
}
std::vector<std::int32_t> predecessorsOf(const GraphData* graph, std::uint32_t v) {
    return targets(graph->vertices[v].predecessors, [](const HalfEdge* h) { return h->nextPred; });
}
std::vector<std::int32_t> successorsOf(const GraphData* graph, std::uint32_t v) {
    return targets(graph->vertices[v].successors, [](const HalfEdge* h) { return h->nextSucc; });
}
std::vector<std::int32_t> anomaliesOf(const GraphData* graph, std::uint32_t v) {
    return targets(graph->vertices[v].anomalies, [](const HalfEdge* h) { return h->nextAnomaly; });
}

}  // namespace kelpor::testing
