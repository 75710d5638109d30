/*
 * Makes random graphs of twelve shapes, turns them into the graph forms the tests need, and checks
 * matchings against answers found independently. randomGraph calls one builder per shape and gets
 * edges with ends counted from 0; the draws come from the caller's generator, so their order
 * decides the graph. Text, storage and solutions count vertices from 1, and the helpers here do
 * the shifting. The expected size comes from Boost, and the vertex classes are found by repeating
 * that computation. The violation checks return an empty string when they find nothing.
 */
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

// Three vertices with edges (0,1) and (1,2) give the lines "p 3 2", "a 1 2" and "a 2 3": first the
// counts, then one line per edge with both ends raised by one.
std::string EdgeList::toFileText() const {
    std::string text = "p " + std::to_string(vertexCount) + " " + std::to_string(edges.size()) + "\n";
    for (auto [u, v] : edges) text += "a " + std::to_string(u + 1) + " " + std::to_string(v + 1) + "\n";
    return text;
}

// Frees the graph held so far before taking the other one, and leaves null behind so that only one
// owner frees it. Without the self-check, assigning an object to itself would free the graph and
// lose it.
OwnedGraph& OwnedGraph::operator=(OwnedGraph&& other) noexcept {
    if (this != &other) {
        freeGraph(graph_);
        graph_ = other.graph_;
        other.graph_ = nullptr;
    }
    return *this;
}

// An object that was moved from holds null, so freeGraph is also called with null.
OwnedGraph::~OwnedGraph() { freeGraph(graph_); }

OwnedGraph graphFromText(const std::string& text) {
    ReadResult result = readGraphFromText(text, kBatchLimits);
    // Fixture text is written by hand, so text that does not read is a mistake in the test; it is
    // thrown here with the reader's message and not passed on as a missing graph.
    if (!result.ok()) throw std::runtime_error("fixture does not read: " + result.message);
    return OwnedGraph(result.graph);
}

// The edges go in one by one in list order, and since addEdge puts new halves at the head, each
// vertex's list runs from the last edge to the first.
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
        case Shape::Paths: return "paths";
        case Shape::TriangleStrip: return "triangle strip";
        case Shape::NestedBlossoms: return "nested odd cycles with stems";
        case Shape::Hubs: return "hubs with many free vertices";
        case Shape::Scattered: return "small core among isolated and looped vertices";
        case Shape::Gates: return "dense gates between odd cycles and paths";
    }
    return "?";
}

// Looked up by the enum's number, so the names must stand in the order of Shape's values, and a
// new shape needs its entry at the same place. They have no spaces, unlike those of shapeName, so
// they can be part of a test's name.
const char* shapeTestName(Shape shape) {
    static const char* const names[] = {"SparseMulti", "DenseSimple",   "OddCycleChain",  "TreePlus",
                                        "Triangles",   "Grid",          "Paths",          "TriangleStrip",
                                        "NestedBlossoms", "Hubs",       "Scattered",      "Gates"};
    return names[static_cast<int>(shape)];
}

void PrintTo(Shape shape, std::ostream* os) { *os << shapeName(shape); }

namespace {

using Edges = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// Both bounds are included and low must not exceed high. Callers that pass n - 1 or size() - 1
// must rule out zero first, as the unsigned difference would wrap to the largest value.
std::uint32_t pick(std::mt19937_64& random, std::uint32_t low, std::uint32_t high) {
    return std::uniform_int_distribution<std::uint32_t>(low, high)(random);
}

// Needs n of at least 1. The edge count may be 0 and goes up to 2n + 2, so graphs without edges
// come up as well.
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
            // Rolls 2 to 15 end here, and so does a roll of 1 while there is no edge to repeat.
            // The ends are drawn independently, so loops and copies also arise by chance.
            edges.emplace_back(u, pick(random, 0, n - 1));
        }
    }
    return edges;
}

Edges denseSimple(std::uint32_t n, std::mt19937_64& random) {
    Edges edges;
    // The density is drawn once per graph, so some graphs are fairly thin and others nearly
    // complete. Each pair u < v is tried once, which rules out loops and parallel edges.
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
        // Gives 3, 5, 7 or 9.
        std::uint32_t length = 3 + 2 * pick(random, 0, 3);
        // Cuts the length to the largest odd number that still fits: with 6 vertices left at most
        // 5, with 5 left at most 5. At least 3 are left here, so the result stays odd and never
        // falls below 3.
        length = std::min(length, (n - start) % 2 == 0 ? n - start - 1 : n - start);
        for (std::uint32_t k = 0; k < length; ++k) edges.emplace_back(start + k, start + (k + 1) % length);
        // Joins this cycle to a random vertex of the one before. The first cycle has none before
        // it, which start == 0 tells.
        if (start != 0) edges.emplace_back(previous, start + pick(random, 0, length - 1));
        previous = start + pick(random, 0, length - 1);
        start += length;
    }
    // Up to two vertices may be left over after the last cycle; only a chord can reach them.
    // Chords may also be loops or repeat an edge.
    const std::uint32_t chords = n == 0 ? 0 : pick(random, 0, n / 4 + 1);
    for (std::uint32_t k = 0; k < chords && n > 1; ++k) edges.emplace_back(pick(random, 0, n - 1), pick(random, 0, n - 1));
    return edges;
}

Edges treePlus(std::uint32_t n, std::mt19937_64& random) {
    Edges edges;
    // Each vertex is joined to a random earlier one, so these n - 1 edges connect the whole graph
    // without a cycle. Only the extra edges below can close one.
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
    // Fewer than three vertices cannot hold a triangle, and every draw below would be skipped.
    if (n < 3) return sparseMulti(n, random);
    const std::uint32_t count = pick(random, 1, n);
    for (std::uint32_t k = 0; k < count; ++k) {
        const std::uint32_t a = pick(random, 0, n - 1);
        const std::uint32_t b = pick(random, 0, n - 1);
        const std::uint32_t c = pick(random, 0, n - 1);
        // A draw with a repeated vertex is dropped and not tried again, so there may be fewer
        // triangles than count. Two triangles may also share a pair of vertices, which gives
        // parallel edges.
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
    // The caller's n is changed, because the rectangle may hold fewer vertices than asked for:
    // with n = 10 and 4 rows there are 2 columns, and n becomes 8.
    n = rows * columns;
    Edges edges;
    std::bernoulli_distribution keep(0.85);
    for (std::uint32_t r = 0; r < rows; ++r) {
        for (std::uint32_t c = 0; c < columns; ++c) {
            // Vertices are numbered row by row, so the right neighbour is v + 1 and the one below
            // is v + columns. The tests before each edge keep it from wrapping into the next row
            // or leaving the grid.
            const std::uint32_t v = r * columns + c;
            if (c + 1 < columns && keep(random)) edges.emplace_back(v, v + 1);
            if (r + 1 < rows && keep(random)) edges.emplace_back(v, v + columns);
        }
    }
    return edges;
}

// Paths through the vertices in order, about one step in eight left out.
Edges paths(std::uint32_t n, std::mt19937_64& random) {
    Edges edges;
    for (std::uint32_t v = 1; v < n; ++v) {
        // A step left out ends one path at v - 1 and starts the next at v.
        if (pick(random, 0, 7) != 0) edges.emplace_back(v - 1, v);
    }
    return edges;
}

// v joined to v-1 and v-2, about one edge in ten left out: each triangle
// shares an edge with the next, so blossoms overlap all along.
Edges triangleStrip(std::uint32_t n, std::mt19937_64& random) {
    Edges edges;
    for (std::uint32_t v = 1; v < n; ++v) {
        if (pick(random, 0, 9) != 0) edges.emplace_back(v - 1, v);
        if (v >= 2 && pick(random, 0, 9) != 0) edges.emplace_back(v - 2, v);
    }
    return edges;
}

// An odd cycle of pieces, each a single vertex or such a cycle one level
// down, consecutive pieces joined by one edge between random members: once
// matched, blossoms within blossoms. Returns the piece's vertices.
std::vector<std::uint32_t> nestedPiece(std::uint32_t depth, std::uint32_t n, std::uint32_t& next, Edges& edges,
                                       std::mt19937_64& random) {
    // next is shared by the whole recursion and counts the vertices handed out, so no vertex
    // belongs to two pieces. Callers enter only while next < n, which keeps the difference from
    // wrapping and the new vertex inside the range.
    if (depth == 0 || n - next < 3) return {next++};
    const std::size_t length = 3 + 2 * pick(random, 0, 2);
    std::vector<std::vector<std::uint32_t>> pieces;
    // Stops early when the vertices run out, so there may be fewer pieces than length, and an even
    // number of them.
    while (pieces.size() < length && next < n) {
        // Half the time the child is exactly one level down, which makes deep nesting common;
        // otherwise any lower level is drawn. At depth 3 that is 2, or one of 0, 1 and 2. The
        // depth is at least 1 here, so depth - 1 does not wrap.
        const std::uint32_t childDepth = pick(random, 0, 1) ? depth - 1 : pick(random, 0, depth - 1);
        pieces.push_back(nestedPiece(childDepth, n, next, edges, random));
    }
    auto member = [&](const std::vector<std::uint32_t>& piece) {
        return piece[pick(random, 0, static_cast<std::uint32_t>(piece.size() - 1))];
    };
    auto join = [&](const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
        // Drawn in a statement of its own, because C++ does not fix the order in which function
        // arguments are evaluated. Two draws inside one call could give other edges for the same
        // seed under another compiler.
        const std::uint32_t u = member(a);
        edges.emplace_back(u, member(b));
    };
    for (std::size_t k = 0; k + 1 < pieces.size(); ++k) join(pieces[k], pieces[k + 1]);
    // An even count of pieces stays a path of them.
    if (pieces.size() >= 3 && pieces.size() % 2 == 1) join(pieces.back(), pieces.front());
    std::vector<std::uint32_t> all;
    for (const auto& piece : pieces) all.insert(all.end(), piece.begin(), piece.end());
    return all;
}

// A few nested pieces, then stems and single vertices hanging from them, so
// that augmenting paths run into and through the blossoms; a few chords
// join the pieces.
Edges nestedBlossoms(std::uint32_t n, std::mt19937_64& random) {
    Edges edges;
    std::uint32_t next = 0;
    // The first piece is always made, which needs n of at least 1. Each further one follows with a
    // chance of two in three while vertices are left.
    do {
        nestedPiece(pick(random, 1, 3), n, next, edges, random);
    } while (next < n && pick(random, 0, 2) != 0);
    for (std::uint32_t v = next; v < n; ++v) {
        if (pick(random, 0, 5) == 0) continue;  // left alone
        // Two times in three v hangs from v - 1, so that runs of such vertices grow into stems;
        // otherwise it hangs from a random earlier vertex. At least one vertex was used above, so
        // v - 1 exists.
        edges.emplace_back(pick(random, 0, 2) == 0 ? pick(random, 0, v - 1) : v - 1, v);
    }
    const std::uint32_t chords = pick(random, 0, n / 10);
    for (std::uint32_t k = 0; k < chords; ++k) {
        const std::uint32_t u = pick(random, 0, n - 1);
        edges.emplace_back(u, pick(random, 0, n - 1));
    }
    return edges;
}

// A few hubs, the other vertices on none to three of them, some of those in
// short odd cycles of their own: most vertices stay free, and the hubs decide
// the barrier while the cycles make blossoms hang from them.
Edges hubs(std::uint32_t n, std::mt19937_64& random) {
    Edges edges;
    if (n < 2) return edges;
    // Vertices 0 to hubCount - 1 are the hubs, at most a sixth of all but at least one. With n =
    // 30 there are 1 to 5.
    const std::uint32_t hubCount = pick(random, 1, std::max<std::uint32_t>(1, n / 6));
    for (std::uint32_t v = hubCount; v < n; ++v) {
        const std::uint32_t degree = pick(random, 0, 3);
        // The hubs are drawn independently, so a vertex may get the same hub twice and have
        // parallel edges to it.
        for (std::uint32_t k = 0; k < degree; ++k) edges.emplace_back(pick(random, 0, hubCount - 1), v);
    }
    const std::uint32_t cycles = n - hubCount >= 3 ? pick(random, 0, n / 12 + 1) : 0;
    for (std::uint32_t k = 0; k < cycles; ++k) {
        // The length is limited to the number of vertices that are not hubs. Without that limit
        // the loop below could look for more different members than there are and never end.
        const std::uint32_t length = std::min(3 + 2 * pick(random, 0, 1), n - hubCount);
        std::vector<std::uint32_t> members;
        while (members.size() < length) {
            const std::uint32_t v = pick(random, hubCount, n - 1);
            // A vertex already chosen is drawn again, so the cycle visits no vertex twice.
            if (std::find(members.begin(), members.end(), v) == members.end()) members.push_back(v);
        }
        for (std::uint32_t i = 0; i < length; ++i) edges.emplace_back(members[i], members[(i + 1) % length]);
    }
    const std::uint32_t between = pick(random, 0, hubCount);
    for (std::uint32_t k = 0; k < between && hubCount > 1; ++k) {
        const std::uint32_t u = pick(random, 0, hubCount - 1);
        edges.emplace_back(u, pick(random, 0, hubCount - 1));
    }
    return edges;
}

// A small core among many vertices that are isolated or carry only loops,
// so that the vertices that matter lie anywhere in the range.
Edges scattered(std::uint32_t n, std::mt19937_64& random) {
    // The core takes the lowest numbers, 24 at most; it is the shuffling in randomGraph that
    // spreads it over the range.
    const std::uint32_t core = std::min(n, pick(random, 1, 24));
    Edges edges = pick(random, 0, 1) ? oddCycleChain(core, random) : sparseMulti(core, random);
    // With fewer than four vertices outside the core this is 0, so the draw from core to n - 1 is
    // never made with an empty range.
    const std::uint32_t loops = pick(random, 0, (n - core) / 4);
    for (std::uint32_t k = 0; k < loops; ++k) {
        const std::uint32_t v = pick(random, core, n - 1);
        edges.emplace_back(v, v);
    }
    return edges;
}

// Gates: complete bipartite cores of k + k vertices, each core vertex on one
// side joined to an odd cycle (an entry) and on the other to a path ending
// in a triangle (an exit), and at times one hub joined to every entry and
// exit; a start that matches a core inside itself leaves paths through it.
// As many gates as fit in n vertices; what is left stays isolated.
Edges gates(std::uint32_t n, std::mt19937_64& random) {
    Edges edges;
    std::uint32_t next = 0;
    // Hands out the next count vertex numbers as one block and returns the first of them.
    const auto take = [&](std::uint32_t count) {
        next += count;
        return next - count;
    };
    for (;;) {
        const std::uint32_t k = pick(random, 1, 5);
        const std::uint32_t entry = 2 * pick(random, 1, 4) + 1;
        const std::uint32_t exit = 2 * pick(random, 1, 4);
        const bool hub = pick(random, 0, 1) == 1;
        // Counts the whole gate before building any of it. With k = 2, entry = 3, exit = 2 and a
        // hub it needs 4 + 2 * 8 + 1 = 21 vertices. The first draw that does not fit ends the
        // work, even if a smaller gate would still have fitted; below 10 vertices none does.
        if (next + 2 * k + k * (entry + exit + 3) + (hub ? 1 : 0) > n) return edges;
        const std::uint32_t a = take(k), b = take(k);
        std::vector<std::uint32_t> joints;
        for (std::uint32_t i = 0; i < k; ++i) {
            for (std::uint32_t j = 0; j < k; ++j) edges.emplace_back(a + i, b + j);
            const std::uint32_t cycle = take(entry);
            for (std::uint32_t t = 0; t < entry; ++t) edges.emplace_back(cycle + t, cycle + (t + 1) % entry);
            edges.emplace_back(a + i, cycle);
            const std::uint32_t path = take(exit + 3);
            // The path has exit + 3 vertices, and the edge after this loop joins its last vertex
            // to the one two before it. With exit = 2 the path is 0-1-2-3-4 and the edge 4-2 makes
            // the triangle 2, 3, 4.
            for (std::uint32_t t = 0; t + 1 < exit + 3; ++t) edges.emplace_back(path + t, path + t + 1);
            edges.emplace_back(path + exit + 2, path + exit);
            edges.emplace_back(b + i, path);
            // Remembers the vertex where each entry and exit meets the core, since these are the
            // ones the hub is joined to.
            joints.insert(joints.end(), {cycle, path});
        }
        if (hub) {
            const std::uint32_t h = take(1);
            for (std::uint32_t joint : joints) edges.emplace_back(h, joint);
        }
    }
}

// Loops, and copies of edges, which no matching may use twice.
void addLoopsAndParallels(Edges& edges, std::uint32_t n, std::mt19937_64& random) {
    const std::uint32_t count = pick(random, 0, n / 8 + 1);
    for (std::uint32_t k = 0; k < count; ++k) {
        // While there is no edge to copy only a loop can be added; size() - 1 would wrap for an
        // empty list.
        if (edges.empty() || pick(random, 0, 1)) {
            const std::uint32_t v = pick(random, 0, n - 1);
            edges.emplace_back(v, v);
        } else {
            edges.push_back(edges[pick(random, 0, static_cast<std::uint32_t>(edges.size() - 1))]);
        }
    }
}

// Renames the vertices by a random permutation, shuffles the edges and swaps the ends of about
// half of them. The graph keeps its structure and its matching size, but numbers and list order no
// longer tell how it was built.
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
    // There is always at least one vertex, which the builders rely on when they draw from 0 to n -
    // 1.
    std::uint32_t n = pick(random, 1, std::max<std::uint32_t>(1, maxVertices));
    switch (shape) {
        case Shape::SparseMulti: list.edges = sparseMulti(n, random); break;
        // The number of pairs grows with the square of n, so n is capped: 80 vertices already have
        // 3160 pairs. n itself is cut after the call so that vertexCount agrees with the edges.
        case Shape::DenseSimple: list.edges = denseSimple(std::min<std::uint32_t>(n, 80), random); n = std::min<std::uint32_t>(n, 80); break;
        case Shape::OddCycleChain: list.edges = oddCycleChain(n, random); break;
        case Shape::TreePlus: list.edges = treePlus(n, random); break;
        case Shape::Triangles: list.edges = triangles(n, random); break;
        case Shape::Grid: list.edges = grid(n, random); break;
        case Shape::Paths: list.edges = paths(n, random); break;
        case Shape::TriangleStrip: list.edges = triangleStrip(n, random); break;
        case Shape::NestedBlossoms: list.edges = nestedBlossoms(n, random); break;
        case Shape::Hubs: list.edges = hubs(n, random); break;
        case Shape::Scattered: list.edges = scattered(n, random); break;
        case Shape::Gates: list.edges = gates(n, random); break;
    }
    // The structured shapes have none of their own.
    const bool structured = shape == Shape::Paths || shape == Shape::TriangleStrip ||
                            shape == Shape::NestedBlossoms || shape == Shape::Hubs;
    if (structured && pick(random, 0, 3) == 0) addLoopsAndParallels(list.edges, n, random);
    // Set only now, because the dense and grid cases may have changed n, and before the shuffling,
    // which sizes its table of labels by it.
    list.vertexCount = n;
    // Gates are kept in the order they were built in half the time: that
    // order is the one a start in number order falls for.
    if (shape != Shape::Gates || pick(random, 0, 1) == 0) shuffleAndRelabel(list, random);
    return list;
}

std::size_t oracleMatchingSize(const kelpor::EdgeList& list) {
    using BoostGraph = boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS>;
    BoostGraph g(list.vertexCount);
    // Loops are dropped and parallel edges merged, as neither changes the size of a maximum
    // matching. minmax puts the ends in order, so (2,1) and (1,2) count as the same edge.
    std::set<std::pair<std::uint32_t, std::uint32_t>> seen;
    for (auto [u, v] : list.edges) {
        if (u == v) continue;
        if (seen.insert(std::minmax(u, v)).second) boost::add_edge(u, v, g);
    }
    std::vector<boost::graph_traits<BoostGraph>::vertex_descriptor> mate(list.vertexCount);
    boost::edmonds_maximum_cardinality_matching(g, mate.data());
    return boost::matching_size(g, mate.data());
}

// Finds the Gallai-Edmonds classes from their definition, at the cost of one matching per vertex.
// D holds the vertices that some maximum matching misses, A their neighbours outside D, and C the
// rest. The path 0-1-2 gives "DAD": the size stays 1 without either end but falls to 0 without the
// middle.
std::string classesByDefinition(const kelpor::EdgeList& list) {
    const std::size_t size = oracleMatchingSize(list);
    std::string letters(list.vertexCount, 'C');
    for (std::uint32_t v = 0; v < list.vertexCount; ++v) {
        kelpor::EdgeList without{list.vertexCount, {}};
        for (auto [a, b] : list.edges) {
            // Only the edges at v are removed. The vertex stays as an isolated one, which keeps
            // the numbering and adds nothing to the size.
            if (a != v && b != v) without.edges.emplace_back(a, b);
        }
        if (oracleMatchingSize(without) == size) letters[v] = 'D';
    }
    for (auto [a, b] : list.edges) {
        // Only a D neighbour makes an A, and no D is ever overwritten, so one pass over the edges
        // is enough in any order.
        if (letters[a] == 'D' && letters[b] != 'D') letters[b] = 'A';
        if (letters[b] == 'D' && letters[a] != 'D') letters[a] = 'A';
    }
    return letters;
}

// Reports the first broken rule, or an empty string. It tests that the flags form a matching, not
// that the matching is as large as possible.
std::string matchingViolation(const GraphData* graph) {
    for (std::uint32_t u = 0; u < graph->vertexCount; ++u) {
        int matchedHalves = 0;
        for (const HalfEdge* h = graph->vertices[u].edges; h != nullptr; h = h->next) {
            // Checked before the flags, because the comparison of the two halves means something
            // only when the twin links agree.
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
        // Each matched edge carries its flag on both halves, so the sum over all lists is twice
        // the number of edges.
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

// The flags come vertex by vertex in list order, so two results can be compared only between
// graphs whose lists have the same order.
std::vector<std::uint8_t> matchedFlags(const GraphData* graph) {
    std::vector<std::uint8_t> flags;
    for (std::uint32_t u = 0; u < graph->vertexCount; ++u) {
        for (const HalfEdge* h = graph->vertices[u].edges; h != nullptr; h = h->next) flags.push_back(h->matched);
    }
    return flags;
}

// The flat layout that buildGraph reads: edges (0,1) and (1,2) become 1, 2, 2, 3.
std::vector<std::uint32_t> oneBasedEnds(const kelpor::EdgeList& list) {
    std::vector<std::uint32_t> ends;
    ends.reserve(2 * list.edges.size());
    for (auto [u, v] : list.edges) {
        ends.push_back(u + 1);
        ends.push_back(v + 1);
    }
    return ends;
}

// Checks that the queries of one matching agree with each other. Whether the matching is maximum,
// or the barrier proves it, is not examined here.
std::string fastQueryViolation(const FastMatching& fast) {
    const std::vector<FastMatching::Edge> edges = fast.matchedEdges();
    if (edges.size() != fast.size()) {
        return "size() is " + std::to_string(fast.size()) + " but matchedEdges() holds " + std::to_string(edges.size());
    }
    const std::uint32_t n = fast.vertexCount();
    std::vector<std::uint32_t> expectedMate(n, FastMatching::kNone);
    for (std::size_t k = 0; k < edges.size(); ++k) {
        const auto [u, v] = edges[k];
        const std::string edge = std::to_string(u) + "-" + std::to_string(v);
        // This test comes before the range check, so that v < n then covers u as well and both may
        // be used as indexes below. It also rules out a matched loop.
        if (u >= v) return "matched edge " + edge + " is not written u < v";
        if (v >= n) return "matched edge " + edge + " leaves the vertices";
        // The order has to be strict, so an edge listed twice is caught here.
        if (k > 0 && edges[k - 1] >= edges[k]) return "matched edge " + edge + " is out of order";
        if (expectedMate[u] != FastMatching::kNone) return "vertex " + std::to_string(u) + " matched twice";
        if (expectedMate[v] != FastMatching::kNone) return "vertex " + std::to_string(v) + " matched twice";
        expectedMate[u] = v;
        expectedMate[v] = u;
    }
    // Goes over all vertices and not just the matched ones, so a free vertex must answer kNone.
    for (std::uint32_t v = 0; v < n; ++v) {
        if (fast.mate(v) != expectedMate[v]) {
            return "mate(" + std::to_string(v) + ") is " + std::to_string(fast.mate(v)) + " where matchedEdges() says " +
                   std::to_string(expectedMate[v]);
        }
    }
    const std::vector<std::uint32_t> barrier = fast.barrier();
    for (std::size_t k = 0; k < barrier.size(); ++k) {
        if (barrier[k] >= n) return "barrier vertex " + std::to_string(barrier[k]) + " leaves the vertices";
        if (k > 0 && barrier[k - 1] >= barrier[k]) return "barrier is not strictly ascending at " + std::to_string(barrier[k]);
    }
    return {};
}

Solution fastSolution(const FastMatching& fast) {
    Solution solution;
    for (auto [u, v] : fast.matchedEdges()) solution.matched.emplace_back(u + 1, v + 1);
    solution.size = fast.size();
    for (std::uint32_t v : fast.barrier()) solution.barrier.push_back(v + 1);
    solution.hasBarrier = true;
    return solution;
}

// The ends count from 0 here. Among parallel edges the first one in u's list is taken, which is
// the one added last. Flags already set are not cleared, and edges handled before a failed lookup
// stay matched.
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
// Collects targets along whichever chain next follows, because one half-edge carries several links
// and can stand in several lists at once.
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
// The head comes from the vertex, and the matching link, here nextPred, has to be followed from
// each half-edge on; another link would lead into a different list.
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
