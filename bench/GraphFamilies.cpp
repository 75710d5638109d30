#include "bench/GraphFamilies.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <unordered_set>

namespace kelpor::bench {
namespace {

using Random = std::mt19937_64;

// Well above the benchmark's sizes, and low enough that every family's edge
// count fits the format's 32-bit counts.
constexpr std::uint32_t kMaxVertices = 100'000'000;

void require(bool holds, const std::string& what) {
    if (!holds) throw std::invalid_argument(what);
}

std::uint32_t draw(Random& random, std::uint32_t count) {
    return std::uniform_int_distribution<std::uint32_t>(0, count - 1)(random);
}

std::uint32_t floorSqrt(std::uint64_t x) {
    auto root = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(x)));
    while (root * root > x) --root;
    while ((root + 1) * (root + 1) <= x) ++root;
    return static_cast<std::uint32_t>(root);
}

// One key per unordered vertex pair.
std::uint64_t pairKey(std::uint32_t u, std::uint32_t v) {
    return (static_cast<std::uint64_t>(std::min(u, v)) << 32) | std::max(u, v);
}

// G(n, m) with m = 3n: ends drawn uniformly, so loops and parallel edges
// occur as they would in a file from the wild.
EdgeList randomFamily(std::uint32_t n, Random& random) {
    EdgeList graph{n, {}};
    graph.edges.reserve(3ull * n);
    for (std::uint64_t k = 0; k < 3ull * n; ++k) graph.edges.push_back({draw(random, n), draw(random, n)});
    return graph;
}

// A simple random graph with m = 5n: uniform pairs, a loop or a pair drawn
// before is drawn again.
EdgeList simpleFamily(std::uint32_t n, Random& random) {
    require(n >= 11, "simple needs n >= 11 to hold 5n edges");
    EdgeList graph{n, {}};
    graph.edges.reserve(5ull * n);
    std::unordered_set<std::uint64_t> seen;
    seen.reserve(5ull * n);
    while (graph.edges.size() < 5ull * n) {
        const std::uint32_t u = draw(random, n);
        const std::uint32_t v = draw(random, n);
        if (u != v && seen.insert(pairKey(u, v)).second) graph.edges.push_back({u, v});
    }
    return graph;
}

// A square grid of side floor(sqrt(n)), so side * side vertices; vertex
// r * side + c is joined to its right and lower neighbours, and with
// diagonals to its lower-right one too.
EdgeList squareLattice(std::uint32_t n, bool diagonals) {
    const std::uint32_t side = floorSqrt(n);
    EdgeList graph{side * side, {}};
    for (std::uint32_t r = 0; r < side; ++r) {
        for (std::uint32_t c = 0; c < side; ++c) {
            const std::uint32_t v = r * side + c;
            if (c + 1 < side) graph.edges.push_back({v, v + 1});
            if (r + 1 < side) graph.edges.push_back({v, v + side});
            if (diagonals && c + 1 < side && r + 1 < side) graph.edges.push_back({v, v + side + 1});
        }
    }
    return graph;
}

EdgeList gridFamily(std::uint32_t n, Random&) { return squareLattice(n, false); }

bool isSimple(const EdgeList& graph) {
    std::vector<std::uint64_t> keys;
    keys.reserve(graph.edges.size());
    for (const Edge& e : graph.edges) {
        if (e.u == e.v) return false;
        keys.push_back(pairKey(e.u, e.v));
    }
    std::sort(keys.begin(), keys.end());
    return std::adjacent_find(keys.begin(), keys.end()) == keys.end();
}

// A uniformly random simple 3-regular graph on n rounded down to even:
// the configuration model (three points per vertex, paired at random),
// drawn again until the pairing has no loop and no parallel edge. About
// one pairing in e^2 is simple, so a handful of draws suffice. The pairing
// is already in random order with random labels.
EdgeList cubicFamily(std::uint32_t n, Random& random) {
    n -= n % 2;
    require(n >= 4, "cubic needs n >= 4");
    std::vector<std::uint32_t> points(3ull * n);
    for (std::size_t p = 0; p < points.size(); ++p) points[p] = static_cast<std::uint32_t>(p / 3);
    EdgeList graph{n, {}};
    do {
        std::shuffle(points.begin(), points.end(), random);
        graph.edges.clear();
        for (std::size_t p = 0; p < points.size(); p += 2) graph.edges.push_back({points[p], points[p + 1]});
    } while (!isSimple(graph));
    return graph;
}

// n / 5 five-cycles in a chain: vertex 5i + j lies on cycle i, and vertex 2
// of cycle i is joined to vertex 0 of cycle i + 1. Every cycle is an odd
// set the matching has to shrink, one after the other.
EdgeList pentagonsFamily(std::uint32_t n, Random&) {
    const std::uint32_t cycles = n / 5;
    require(cycles >= 1, "pentagons needs n >= 5");
    EdgeList graph{5 * cycles, {}};
    for (std::uint32_t i = 0; i < cycles; ++i) {
        for (std::uint32_t j = 0; j < 5; ++j) graph.edges.push_back({5 * i + j, 5 * i + (j + 1) % 5});
        if (i + 1 < cycles) graph.edges.push_back({5 * i + 2, 5 * (i + 1)});
    }
    return graph;
}

// A strip of triangles: vertex v is joined to v - 1 and v - 2.
EdgeList stripsFamily(std::uint32_t n, Random&) {
    EdgeList graph{n, {}};
    for (std::uint32_t v = 1; v < n; ++v) {
        graph.edges.push_back({v - 1, v});
        if (v >= 2) graph.edges.push_back({v - 2, v});
    }
    return graph;
}

// The path 0 - 1 - ... - (n - 1): augmenting paths can be as long as the
// graph.
EdgeList pathFamily(std::uint32_t n, Random&) {
    EdgeList graph{n, {}};
    for (std::uint32_t v = 1; v < n; ++v) graph.edges.push_back({v - 1, v});
    return graph;
}

// A clique on c = floor(sqrt(2n)) vertices 0 .. c-1 (about n edges), and
// the other n - c vertices in chains of 8 hanging off the hub, vertex 0:
// each chain is a path s, s+1, ..., s+7 whose first vertex s is joined to
// the hub; the last chain takes what is left and may be shorter. So there
// are exactly n vertices and c(c-1)/2 + n - c edges, and the hub's list,
// of about c + n/8 entries, is long enough that a search rescanning it
// pays for that.
EdgeList hubFamily(std::uint32_t n, Random&) {
    const std::uint32_t c = floorSqrt(2ull * n);
    require(c >= 1, "hub needs n >= 1");
    EdgeList graph{n, {}};
    for (std::uint32_t u = 0; u < c; ++u) {
        for (std::uint32_t v = u + 1; v < c; ++v) graph.edges.push_back({u, v});
    }
    constexpr std::uint32_t kChain = 8;
    for (std::uint32_t v = c; v < n; ++v) {
        const bool startsChain = (v - c) % kChain == 0;
        graph.edges.push_back({startsChain ? 0 : v - 1, v});
    }
    return graph;
}

// G(n, n), loops and parallel edges as in random: an average degree of 2,
// and at n = 60000 the largest graph the desktop program takes.
EdgeList capFamily(std::uint32_t n, Random& random) {
    EdgeList graph{n, {}};
    graph.edges.reserve(n);
    for (std::uint32_t k = 0; k < n; ++k) graph.edges.push_back({draw(random, n), draw(random, n)});
    return graph;
}

// Few vertices, many edges: floor(sqrt(25n)) vertices (5000 at n = 10^6)
// and 2n distinct uniform pairs, so about a sixth of all pairs and an
// average degree of about 0.8 sqrt(n).
EdgeList denseFamily(std::uint32_t n, Random& random) {
    const std::uint32_t vertices = floorSqrt(25ull * n);
    EdgeList graph{vertices, {}};
    graph.edges.reserve(2ull * n);
    std::vector<bool> seen(static_cast<std::size_t>(vertices) * vertices);
    while (graph.edges.size() < 2ull * n) {
        const std::uint32_t u = draw(random, vertices);
        const std::uint32_t v = draw(random, vertices);
        const std::size_t pair = static_cast<std::size_t>(std::min(u, v)) * vertices + std::max(u, v);
        if (u == v || seen[pair]) continue;
        seen[pair] = true;
        graph.edges.push_back({u, v});
    }
    return graph;
}

// Draws vertex i with probability weight[i] / the sum of the weights.
class WeightedDraw {
public:
    explicit WeightedDraw(const std::vector<double>& weights) : cumulative_(weights.size()) {
        std::partial_sum(weights.begin(), weights.end(), cumulative_.begin());
    }
    std::uint32_t operator()(Random& random) const {
        const double x = std::uniform_real_distribution<double>(0, cumulative_.back())(random);
        const auto found = std::upper_bound(cumulative_.begin(), cumulative_.end(), x);
        return static_cast<std::uint32_t>(std::min<std::ptrdiff_t>(found - cumulative_.begin(),
                                                                   std::ssize(cumulative_) - 1));
    }

private:
    std::vector<double> cumulative_;
};

// A Chung-Lu graph with a power-law tail: vertex i has the weight
// (i + 1)^-0.9 (degrees falling off with exponent about 2.1). Each vertex
// first joins one partner drawn by weight, so that there are no isolated
// vertices and the light ones are mostly leaves of the heavy ones; then n / 2
// more edges join two ends drawn by weight, which gives the heavy vertices a
// core with cycles. Loops are drawn again; a pair drawn before is dropped in
// the first round (its vertex has an edge already) and drawn again in the
// second. So the edge count is a little under 1.5n, and most leaves of one
// hub compete for it: many vertices stay free in any maximum matching.
EdgeList powerlawFamily(std::uint32_t n, Random& random) {
    require(n >= 4, "powerlaw needs n >= 4");
    std::vector<double> weights(n);
    for (std::uint32_t i = 0; i < n; ++i) weights[i] = std::pow(i + 1.0, -0.9);
    const WeightedDraw byWeight(weights);
    EdgeList graph{n, {}};
    std::unordered_set<std::uint64_t> seen;
    for (std::uint32_t v = 0; v < n; ++v) {
        std::uint32_t u = byWeight(random);
        while (u == v) u = byWeight(random);
        if (seen.insert(pairKey(u, v)).second) graph.edges.push_back({v, u});
    }
    const std::size_t target = graph.edges.size() + n / 2;
    while (graph.edges.size() < target) {
        const std::uint32_t u = byWeight(random);
        const std::uint32_t v = byWeight(random);
        if (u != v && seen.insert(pairKey(u, v)).second) graph.edges.push_back({u, v});
    }
    return graph;
}

// Vertex numbers with gaps: n / 10 vertices carry a simple random graph of
// 3 * (n / 10) edges, and sit at random distinct numbers among 0 .. n - 1;
// the other numbers have no edge.
EdgeList sparseIdsFamily(std::uint32_t n, Random& random) {
    const std::uint32_t used = n / 10;
    require(used >= 7, "sparse-ids needs n >= 70 to hold its edges");
    std::vector<std::uint32_t> number(n);
    std::iota(number.begin(), number.end(), 0u);
    std::shuffle(number.begin(), number.end(), random);
    EdgeList graph{n, {}};
    std::unordered_set<std::uint64_t> seen;
    while (graph.edges.size() < 3ull * used) {
        const std::uint32_t u = draw(random, used);
        const std::uint32_t v = draw(random, used);
        if (u != v && seen.insert(pairKey(u, v)).second) graph.edges.push_back({number[u], number[v]});
    }
    return graph;
}

// The steps a path of the adversary family takes: 2 * ceil(log3 n), a
// little more than an alternating search needs to cover a whole trap.
std::uint32_t adversaryPathVertices(std::uint32_t n) {
    std::uint32_t steps = 0;
    for (std::uint64_t reach = 1; reach < n; reach *= 3) ++steps;
    return 2 * std::max(steps, 1u);
}

// A bipartite trap of h + h vertices, first..first + h - 1 on side A and the
// next h on side B: A_i - B_i, and three random perfect matchings more
// (pairs already there dropped), so about 4-regular and an expander.
void addTrap(EdgeList& graph, std::uint32_t first, std::uint32_t h, Random& random,
             std::unordered_set<std::uint64_t>& seen) {
    std::vector<std::uint32_t> partner(h);
    std::iota(partner.begin(), partner.end(), 0u);
    for (int round = 0; round < 4; ++round) {
        for (std::uint32_t i = 0; i < h; ++i) {
            const std::uint32_t a = first + i;
            const std::uint32_t b = first + h + partner[i];
            if (seen.insert(pairKey(a, b)).second) graph.edges.push_back({a, b});
        }
        std::shuffle(partner.begin(), partner.end(), random);
    }
}

// Joins v to `count` distinct random vertices of first .. first + h - 1.
void attach(EdgeList& graph, std::uint32_t v, std::uint32_t first, std::uint32_t h, std::uint32_t count,
            Random& random, std::unordered_set<std::uint64_t>& seen) {
    for (std::uint32_t added = 0; added < count;) {
        const std::uint32_t u = first + draw(random, h);
        if (seen.insert(pairKey(u, v)).second) {
            graph.edges.push_back({v, u});
            ++added;
        }
    }
}

// A bipartite graph with a perfect matching that Karp-Sipser gets wrong in
// a way only long augmenting paths repair, each through a large region that
// every search must cover first. Two traps of h + h vertices (a quarter of
// the vertices each) and, in the other half, paths of p = 2 * ceil(log3 n)
// vertices: a path's first vertex is joined to 4 A vertices of the left
// trap, its last to 4 B vertices of the right one. No vertex has degree
// one, so Karp-Sipser starts a path at a random place, and half the time it
// matches the path off by one: both ends lose their path partner and take
// a trap vertex, or stay free. What is left free is then a B vertex on the
// left and an A vertex on the right, and every augmenting path runs from
// one trap through a path to the other; a search meets the whole trap it
// starts in before it is p steps away. The vertex count is 4h + p * paths,
// with paths = floor(n / 2p) and h = floor((n - p * paths) / 4).
EdgeList adversaryFamily(std::uint32_t n, Random& random) {
    constexpr std::uint32_t kAttach = 4;
    const std::uint32_t p = adversaryPathVertices(n);
    const std::uint32_t paths = n / (2 * p);
    const std::uint32_t h = (n - p * paths) / 4;
    require(paths >= 1 && h >= kAttach, "adversary needs n >= 28");
    const std::uint32_t leftTrap = 0;
    const std::uint32_t rightTrap = 2 * h;
    EdgeList graph{4 * h + p * paths, {}};
    std::unordered_set<std::uint64_t> seen;
    addTrap(graph, leftTrap, h, random, seen);
    addTrap(graph, rightTrap, h, random, seen);
    for (std::uint32_t first = 4 * h; first < graph.vertexCount; first += p) {
        for (std::uint32_t v = first + 1; v < first + p; ++v) graph.edges.push_back({v - 1, v});
        attach(graph, first, leftTrap, h, kAttach, random, seen);
        attach(graph, first + p - 1, rightTrap + h, h, kAttach, random, seen);
    }
    return graph;
}

// A dense gate that a start can match inside itself: k entries, k exits and
// the complete bipartite gate A x B between them, k = floor(sqrt(n / 3)).
// Entry i is an odd cycle of 2i + 1 vertices joined to a_i; exit j a path of
// 2k vertices from b_j to a triangle. Numbered entries first, then exits,
// then the gate, a start that takes free vertices in number order matches
// each cycle and path in itself and then the gate in itself, and leaves one
// free vertex in every entry and every triangle: k augmenting paths, all
// through the gate and all of different lengths, where a perfect matching
// exists. k is the largest with 3k^2 + 7k <= n vertices.
std::uint32_t gateSize(std::uint32_t n) {
    std::uint64_t k = floorSqrt(n / 3);
    while (k > 0 && 3 * k * k + 7 * k > n) --k;
    require(k >= 2, "the gate families need n >= 26");
    return static_cast<std::uint32_t>(k);
}

// Appends `count` vertices; returns the first.
std::uint32_t addVertices(EdgeList& graph, std::uint32_t count) {
    graph.vertexCount += count;
    return graph.vertexCount - count;
}

// A gate's entry: an odd cycle of `size` vertices. Returns its joint.
std::uint32_t addEntry(EdgeList& graph, std::uint32_t size) {
    const std::uint32_t first = addVertices(graph, size);
    for (std::uint32_t t = 0; t < size; ++t) graph.edges.push_back({first + t, first + (t + 1) % size});
    return first;
}

// A gate's exit: a path of `length` vertices to a triangle. Returns its joint.
std::uint32_t addExit(EdgeList& graph, std::uint32_t length) {
    const std::uint32_t first = addVertices(graph, length + 3);
    for (std::uint32_t t = 0; t + 1 < length; ++t) graph.edges.push_back({first + t, first + t + 1});
    const std::uint32_t triangle = first + length;
    graph.edges.push_back({triangle - 1, triangle});
    graph.edges.push_back({triangle, triangle + 1});
    graph.edges.push_back({triangle + 1, triangle + 2});
    graph.edges.push_back({triangle + 2, triangle});
    return first;
}

EdgeList gateGraph(std::uint32_t n) {
    const std::uint32_t k = gateSize(n);
    EdgeList graph{0, {}};
    std::vector<std::uint32_t> entryJoint(k), exitJoint(k);
    for (std::uint32_t i = 0; i < k; ++i) entryJoint[i] = addEntry(graph, 2 * i + 3);
    for (std::uint32_t j = 0; j < k; ++j) exitJoint[j] = addExit(graph, 2 * k);
    const std::uint32_t a = addVertices(graph, k);
    const std::uint32_t b = addVertices(graph, k);
    for (std::uint32_t i = 0; i < k; ++i) {
        graph.edges.push_back({entryJoint[i], a + i});
        graph.edges.push_back({b + i, exitJoint[i]});
        for (std::uint32_t j = 0; j < k; ++j) graph.edges.push_back({a + i, b + j});
    }
    return graph;
}

EdgeList gateFamily(std::uint32_t n, Random&) { return gateGraph(n); }

// The gate with 1 % of its vertices swapped in pairs at random: the order a
// start follows is mostly, not quite, the built one.
EdgeList gatePerturbedFamily(std::uint32_t n, Random& random) {
    EdgeList graph = gateGraph(n);
    std::vector<std::uint32_t> label(graph.vertexCount);
    std::iota(label.begin(), label.end(), 0u);
    for (std::uint32_t swaps = graph.vertexCount / 200; swaps > 0; --swaps) {
        std::swap(label[draw(random, graph.vertexCount)], label[draw(random, graph.vertexCount)]);
    }
    for (Edge& e : graph.edges) e = {label[e.u], label[e.v]};
    return graph;
}

// The gate numbered gate first, with a hub joined to every entry's and
// exit's joint: a breadth-first walk from anywhere reaches all the joints,
// through the hub, before the gate, so that a start taking vertices in that
// order matches the joints away from the gate and the gate in itself, while
// a greedy start in number order matches each gate vertex to its joint.
EdgeList hubGateFamily(std::uint32_t n, Random&) {
    const std::uint32_t k = gateSize(n);
    EdgeList graph{2 * k, {}};
    for (std::uint32_t i = 0; i < k; ++i) {
        for (std::uint32_t j = 0; j < k; ++j) graph.edges.push_back({i, k + j});
    }
    std::vector<std::uint32_t> joints;
    for (std::uint32_t i = 0; i < k; ++i) {
        joints.push_back(addEntry(graph, 2 * i + 3));
        graph.edges.push_back({i, joints.back()});
    }
    for (std::uint32_t j = 0; j < k; ++j) {
        joints.push_back(addExit(graph, 2 * k));
        graph.edges.push_back({k + j, joints.back()});
    }
    const std::uint32_t hub = addVertices(graph, 1);
    for (std::uint32_t joint : joints) graph.edges.push_back({hub, joint});
    return graph;
}

// Half the adversary's traps, half the gate, side by side: where passes pay
// (the traps) and where they find a path or two each and searches are
// cheap (what the start leaves of the gate), so that a run has to hand over
// between them both ways.
EdgeList trapGateFamily(std::uint32_t n, Random& random) {
    EdgeList graph = adversaryFamily(n / 2, random);
    const EdgeList gate = gateGraph(n - n / 2);
    for (const Edge& e : gate.edges) graph.edges.push_back({graph.vertexCount + e.u, graph.vertexCount + e.v});
    graph.vertexCount += gate.vertexCount;
    return graph;
}

// The grid cut into triangles, as in a finite element mesh: odd sets
// everywhere.
EdgeList meshFamily(std::uint32_t n, Random&) { return squareLattice(n, true); }

// n points drawn uniformly in the unit square, each pair closer than r
// joined, r chosen for a mean degree of 6: a wireless or sensor network,
// near neighbours everywhere and no long edge. Pairs are found through a
// grid of cells of side at least r.
EdgeList geometricFamily(std::uint32_t n, Random& random) {
    constexpr double kMeanDegree = 6.0;
    const double radius = std::sqrt(kMeanDegree / (3.141592653589793 * n));
    const auto cells = static_cast<std::uint32_t>(std::max(1.0, std::floor(1.0 / radius)));
    std::uniform_real_distribution<double> coordinate(0.0, 1.0);
    std::vector<double> x(n), y(n);
    std::vector<std::uint32_t> cellOf(n), start(std::size_t{cells} * cells + 1, 0);
    for (std::uint32_t v = 0; v < n; ++v) {
        x[v] = coordinate(random);
        y[v] = coordinate(random);
        const auto cx = std::min(cells - 1, static_cast<std::uint32_t>(x[v] * cells));
        const auto cy = std::min(cells - 1, static_cast<std::uint32_t>(y[v] * cells));
        cellOf[v] = cy * cells + cx;
        ++start[cellOf[v] + 1];
    }
    std::partial_sum(start.begin(), start.end(), start.begin());
    std::vector<std::uint32_t> byCell(n), fill(start.begin(), start.end() - 1);
    for (std::uint32_t v = 0; v < n; ++v) byCell[fill[cellOf[v]]++] = v;
    EdgeList graph{n, {}};
    for (std::uint32_t v = 0; v < n; ++v) {
        const std::uint32_t cx = cellOf[v] % cells;
        const std::uint32_t cy = cellOf[v] / cells;
        for (std::uint32_t ny = cy == 0 ? 0 : cy - 1; ny <= std::min(cells - 1, cy + 1); ++ny) {
            for (std::uint32_t nx = cx == 0 ? 0 : cx - 1; nx <= std::min(cells - 1, cx + 1); ++nx) {
                const std::size_t cell = std::size_t{ny} * cells + nx;
                for (std::uint32_t k = start[cell]; k < start[cell + 1]; ++k) {
                    const std::uint32_t w = byCell[k];
                    const double dx = x[w] - x[v];
                    const double dy = y[w] - y[v];
                    if (w > v && dx * dx + dy * dy < radius * radius) graph.edges.push_back({v, w});
                }
            }
        }
    }
    return graph;
}

// New labels, a new edge order and a coin for which end comes first.
void shuffleGraph(EdgeList& graph, Random& random) {
    std::vector<std::uint32_t> label(graph.vertexCount);
    std::iota(label.begin(), label.end(), 0u);
    std::shuffle(label.begin(), label.end(), random);
    std::bernoulli_distribution flip(0.5);
    for (Edge& e : graph.edges) {
        e = {label[e.u], label[e.v]};
        if (flip(random)) std::swap(e.u, e.v);
    }
    std::shuffle(graph.edges.begin(), graph.edges.end(), random);
}

struct Family {
    std::string_view name;
    EdgeList (*build)(std::uint32_t n, Random& random);
    bool structured;  // built in an order a solver could profit from
};

constexpr Family kFamilies[] = {
    {"random", randomFamily, false},
    {"simple", simpleFamily, false},
    {"grid", gridFamily, true},
    {"cubic", cubicFamily, false},
    {"pentagons", pentagonsFamily, true},
    {"strips", stripsFamily, true},
    {"path", pathFamily, true},
    {"hub", hubFamily, true},
    {"cap", capFamily, false},
    {"dense", denseFamily, false},
    {"powerlaw", powerlawFamily, true},
    {"sparse-ids", sparseIdsFamily, false},
    {"adversary", adversaryFamily, true},
    {"mesh", meshFamily, true},
    {"geometric", geometricFamily, true},
    {"gate", gateFamily, false},
    {"gate-perturbed", gatePerturbedFamily, false},
    {"gate-shuffled", gateFamily, true},
    {"hub-gate", hubGateFamily, false},
    {"trap-gate", trapGateFamily, true},
};

// Writes "<kind> <a> <b>\n" at `out`, which has room for it; returns the end.
char* writeLine(char* out, char kind, std::uint64_t a, std::uint64_t b) {
    constexpr std::size_t kRoom = 20;  // digits of the largest 64-bit number
    *out++ = kind;
    *out++ = ' ';
    out = std::to_chars(out, out + kRoom, a).ptr;
    *out++ = ' ';
    out = std::to_chars(out, out + kRoom, b).ptr;
    *out++ = '\n';
    return out;
}

std::size_t digitCount(std::uint64_t value) { return std::to_string(value).size(); }

}  // namespace

const std::vector<std::string_view>& familyNames() {
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> list;
        for (const Family& family : kFamilies) list.push_back(family.name);
        return list;
    }();
    return names;
}

EdgeList makeFamilyGraph(std::string_view family, std::uint32_t n, std::uint64_t seed) {
    const auto* found = std::find_if(std::begin(kFamilies), std::end(kFamilies),
                                     [&](const Family& f) { return f.name == family; });
    require(found != std::end(kFamilies), "unknown family: " + std::string(family));
    require(n >= 1 && n <= kMaxVertices, "n must lie in 1 .. " + std::to_string(kMaxVertices));
    Random random(seed);
    EdgeList graph = found->build(n, random);
    if (found->structured) shuffleGraph(graph, random);
    return graph;
}

std::string grfText(const EdgeList& graph) {
    // Room for every line at its longest: no end has more digits than n.
    const std::size_t n = graph.vertexCount;
    const std::size_t m = graph.edges.size();
    std::string text(4 + digitCount(n) + digitCount(m) + m * (4 + 2 * digitCount(n)), '\0');
    char* out = writeLine(text.data(), 'p', n, m);
    for (const Edge& e : graph.edges) out = writeLine(out, 'a', e.u + 1ull, e.v + 1ull);
    text.resize(static_cast<std::size_t>(out - text.data()));
    return text;
}

bool writeRandomGrf(std::uint32_t n, std::uint64_t m, std::uint64_t seed, std::FILE* out) {
    require(n >= 1 && n <= kMaxVertices, "n must lie in 1 .. " + std::to_string(kMaxVertices));
    require(m <= kMaxStreamedEdges, "at most " + std::to_string(kMaxStreamedEdges) + " edges");
    constexpr std::size_t kBlock = 1 << 20;
    constexpr std::size_t kLongestLine = 64;
    std::string block(kBlock + kLongestLine, '\0');
    char* at = writeLine(block.data(), 'p', n, m);
    Random random(seed);
    for (std::uint64_t k = 0; k < m; ++k) {
        const std::uint32_t u = draw(random, n);
        const std::uint32_t v = draw(random, n);
        at = writeLine(at, 'a', u + 1ull, v + 1ull);
        if (at - block.data() < static_cast<std::ptrdiff_t>(kBlock)) continue;
        const auto length = static_cast<std::size_t>(at - block.data());
        if (std::fwrite(block.data(), 1, length, out) != length) return false;
        at = block.data();
    }
    const auto length = static_cast<std::size_t>(at - block.data());
    return std::fwrite(block.data(), 1, length, out) == length && std::fflush(out) == 0;
}

}  // namespace kelpor::bench
