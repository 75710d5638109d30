// The work the fast method does on a few seeded graphs, one for each stage
// that matters: how much the start matched, and how many steps the searches
// and passes took. These counts do not depend on the machine, and a change
// that makes the method several times slower without making it wrong (a
// start that keeps parallel edges, a breadth-first numbering that numbers
// nothing anew, a degree rule at the wrong degree) moves them far outside
// the margins below. When the method gets better on purpose, run the test,
// and copy the counts it prints into kPinned.
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/FastMatching.h"

namespace kelpor::testing {
namespace {

struct Graph {
    std::uint32_t vertexCount = 0;
    std::vector<std::uint32_t> ends;  // 1-based, two per edge

    void add(std::uint32_t u, std::uint32_t v) { ends.insert(ends.end(), {u + 1, v + 1}); }
};

// Draws from the generator's own output, which the standard fixes, so that
// the graphs are the same with every standard library.
std::uint32_t draw(std::mt19937_64& random, std::uint32_t count) { return static_cast<std::uint32_t>(random() % count); }

std::vector<std::uint32_t> shuffledLabels(std::uint32_t n, std::mt19937_64& random) {
    std::vector<std::uint32_t> label(n);
    for (std::uint32_t v = 0; v < n; ++v) label[v] = v;
    for (std::uint32_t v = n; v > 1; --v) std::swap(label[v - 1], label[draw(random, v)]);
    return label;
}

// 3n random pairs, loops and repeats as drawn; every edge twice if doubled.
Graph randomGraph(std::uint32_t n, bool doubled) {
    std::mt19937_64 random(11);
    Graph graph{n, {}};
    for (std::uint32_t k = 0; k < 3 * n; ++k) {
        const std::uint32_t u = draw(random, n);
        const std::uint32_t v = draw(random, n);
        graph.add(u, v);
        if (doubled) graph.add(v, u);
    }
    return graph;
}

// A side x side grid cut into triangles, its numbers shuffled.
Graph shuffledMesh(std::uint32_t side) {
    std::mt19937_64 random(12);
    const std::vector<std::uint32_t> label = shuffledLabels(side * side, random);
    Graph graph{side * side, {}};
    for (std::uint32_t y = 0; y < side; ++y) {
        for (std::uint32_t x = 0; x < side; ++x) {
            const std::uint32_t v = y * side + x;
            if (x + 1 < side) graph.add(label[v], label[v + 1]);
            if (y + 1 < side) graph.add(label[v], label[v + side]);
            if (x + 1 < side && y + 1 < side) graph.add(label[v], label[v + side + 1]);
        }
    }
    return graph;
}

// A complete bipartite gate of k + k vertices, numbered last; entry i an
// odd cycle of 2i + 3 vertices joined to a_i, exit j a path of 2k vertices
// from b_j to a triangle. A start in number order matches the gate inside
// itself and leaves k augmenting paths through it.
Graph numberedGate(std::uint32_t k) {
    Graph graph;
    std::vector<std::uint32_t> entry, exit;
    for (std::uint32_t i = 0; i < k; ++i) {
        const std::uint32_t size = 2 * i + 3, first = graph.vertexCount;
        for (std::uint32_t t = 0; t < size; ++t) graph.add(first + t, first + (t + 1) % size);
        entry.push_back(first);
        graph.vertexCount += size;
    }
    for (std::uint32_t j = 0; j < k; ++j) {
        const std::uint32_t first = graph.vertexCount, triangle = first + 2 * k;
        for (std::uint32_t t = first; t + 1 < triangle; ++t) graph.add(t, t + 1);
        graph.add(triangle - 1, triangle);
        graph.add(triangle, triangle + 1);
        graph.add(triangle + 1, triangle + 2);
        graph.add(triangle + 2, triangle);
        exit.push_back(first);
        graph.vertexCount += 2 * k + 3;
    }
    const std::uint32_t a = graph.vertexCount, b = a + k;
    graph.vertexCount += 2 * k;
    for (std::uint32_t i = 0; i < k; ++i) {
        graph.add(entry[i], a + i);
        graph.add(b + i, exit[i]);
        for (std::uint32_t j = 0; j < k; ++j) graph.add(a + i, b + j);
    }
    return graph;
}

// Two bipartite traps of h + h vertices (A_i - B_i and three random perfect
// matchings more) and paths of `length` vertices from 4 random A vertices of
// the first to 4 random B vertices of the second, all numbers shuffled: the
// start guesses wrong on many paths, and each repair runs through a trap.
Graph traps(std::uint32_t h, std::uint32_t paths, std::uint32_t length) {
    std::mt19937_64 random(13);
    Graph graph{4 * h + paths * length, {}};
    for (std::uint32_t first : {0u, 2 * h}) {
        for (std::uint32_t i = 0; i < h; ++i) graph.add(first + i, first + h + i);
        for (int round = 0; round < 3; ++round) {
            const std::vector<std::uint32_t> partner = shuffledLabels(h, random);
            for (std::uint32_t i = 0; i < h; ++i) graph.add(first + i, first + h + partner[i]);
        }
    }
    for (std::uint32_t p = 0; p < paths; ++p) {
        const std::uint32_t first = 4 * h + p * length;
        for (std::uint32_t v = first + 1; v < first + length; ++v) graph.add(v - 1, v);
        for (int k = 0; k < 4; ++k) {
            graph.add(first, draw(random, h));
            graph.add(first + length - 1, 3 * h + draw(random, h));
        }
    }
    const std::vector<std::uint32_t> label = shuffledLabels(graph.vertexCount, random);
    for (std::uint32_t& end : graph.ends) end = label[end - 1] + 1;
    return graph;
}

// n vertices, 200n random pairs: dense, with many parallel edges.
Graph denseMultigraph(std::uint32_t n) {
    std::mt19937_64 random(14);
    Graph graph{n, {}};
    for (std::uint32_t k = 0; k < 200 * n; ++k) graph.add(draw(random, n), draw(random, n));
    return graph;
}

struct Work {
    std::uint64_t startMatched;
    std::uint64_t greedyMatched;
    std::uint64_t searches;
    std::uint64_t searchSteps;
    std::uint64_t passes;
    std::uint64_t passSteps;
    bool breadthOrdered;
};

struct PinnedCase {
    const char* name;
    std::function<Graph()> build;
    Work work;
};

// The counts of the method as it is; see the file's comment.
const PinnedCase kPinned[] = {
    {"random, 30000 vertices, every edge doubled", [] { return randomGraph(30000, true); },
     {14961, 0, 5, 17583, 0, 0, false}},
    {"random, 100000 vertices", [] { return randomGraph(100000, false); }, {49855, 0, 14, 8824, 0, 0, false}},
    {"shuffled mesh, 300 x 300", [] { return shuffledMesh(300); }, {44999, 0, 1, 538032, 0, 0, true}},
    {"gate of 40 + 40 numbered last", [] { return numberedGate(40); }, {2539, 0, 1, 3605, 0, 0, false}},
    {"traps of 10000 + 10000 and 2000 paths of 20", [] { return traps(10000, 2000, 20); },
     {38968, 0, 8, 444692, 10, 869140, false}},
    {"dense multigraph, 3000 vertices", [] { return denseMultigraph(3000); }, {1498, 1498, 2, 1487, 0, 0, false}},
};

// Within 10 % (and 2) either way.
bool near(std::uint64_t found, std::uint64_t pinned) {
    const std::uint64_t margin = pinned / 10 + 2;
    return found + margin >= pinned && found <= pinned + margin;
}

std::string describe(const Work& w) {
    return "{" + std::to_string(w.startMatched) + ", " + std::to_string(w.greedyMatched) + ", " +
           std::to_string(w.searches) + ", " + std::to_string(w.searchSteps) + ", " + std::to_string(w.passes) + ", " +
           std::to_string(w.passSteps) + ", " + (w.breadthOrdered ? "true" : "false") + "}";
}

TEST(FastMatchingWork, StaysWithinItsPinnedCounts) {
    for (const PinnedCase& c : kPinned) {
        const Graph graph = c.build();
        FastMatching fast(graph.vertexCount, graph.ends.data(), graph.ends.size() / 2);
        fast.run();
        const FastStats& s = fast.stats();
        const Work found{s.startMatched, s.greedyMatched, s.searches, s.searchSteps, s.passes, s.passSteps,
                         s.breadthOrdered};
        const Work& pinned = c.work;
        const std::string counts = std::string(c.name) + ": counts " + describe(found) + ", pinned " + describe(pinned);
        EXPECT_TRUE(near(found.startMatched, pinned.startMatched)) << counts << ": the start matched more or less";
        EXPECT_TRUE(near(found.greedyMatched, pinned.greedyMatched)) << counts << ": the greedy pass matched more or less";
        EXPECT_TRUE(near(found.searches, pinned.searches)) << counts << ": more or fewer searches";
        EXPECT_TRUE(near(found.searchSteps, pinned.searchSteps)) << counts << ": the searches took more or fewer steps";
        EXPECT_TRUE(near(found.passes, pinned.passes)) << counts << ": more or fewer passes";
        EXPECT_TRUE(near(found.passSteps, pinned.passSteps)) << counts << ": the passes took more or fewer steps";
        EXPECT_EQ(found.breadthOrdered, pinned.breadthOrdered) << counts << ": numbered anew or not";
    }
}

}  // namespace
}  // namespace kelpor::testing
