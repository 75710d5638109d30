// The fast method on several threads: its matching may differ from the one
// on one thread, but it is a matching of the same (maximum) size, and its
// barrier proves it. Also run under ThreadSanitizer.
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/checker/Checker.h"
#include "engine/FastMatching.h"
#include "engine/Parallel.h"
#include "engine/RunMatching.h"
#include "tests/support/TestGraphs.h"

namespace kelpor::testing {
namespace {

EdgeList star(std::uint32_t n) {
    EdgeList graph{n, {}};
    for (std::uint32_t v = 1; v < n; ++v) graph.edges.emplace_back(v, 0);
    return graph;
}

// Paths of `length` vertices side by side: every vertex but the ends has
// degree two, so the degree rule does all the work, on every thread at once.
EdgeList paths(std::uint32_t count, std::uint32_t length) {
    EdgeList graph{count * length, {}};
    for (std::uint32_t p = 0; p < count; ++p) {
        for (std::uint32_t k = 0; k + 1 < length; ++k) graph.edges.emplace_back(p * length + k, p * length + k + 1);
    }
    return graph;
}

EdgeList grid(std::uint32_t side) {
    EdgeList graph{side * side, {}};
    for (std::uint32_t r = 0; r < side; ++r) {
        for (std::uint32_t c = 0; c < side; ++c) {
            if (c + 1 < side) graph.edges.emplace_back(r * side + c, r * side + c + 1);
            if (r + 1 < side) graph.edges.emplace_back(r * side + c, (r + 1) * side + c);
        }
    }
    return graph;
}

EdgeList random(std::uint32_t n, std::uint32_t m, std::uint32_t seed) {
    std::mt19937 draw(seed);
    EdgeList graph{n, {}};
    for (std::uint32_t k = 0; k < m; ++k) graph.edges.emplace_back(draw() % n, draw() % n);
    return graph;
}

struct ThreadCase {
    const char* name;
    std::function<EdgeList()> graph;
};

const ThreadCase kCases[] = {
    {"a star", [] { return star(5000); }},
    {"paths of 7", [] { return paths(3000, 7); }},
    {"a grid", [] { return grid(120); }},
    {"random, 1.5 edges a vertex", [] { return random(20000, 30000, 1); }},
    {"random, 8 edges a vertex", [] { return random(5000, 40000, 2); }},
};

std::vector<std::uint32_t> oneBasedEnds(const EdgeList& graph) {
    std::vector<std::uint32_t> ends;
    for (auto [u, v] : graph.edges) ends.insert(ends.end(), {u + 1, v + 1});
    return ends;
}

Solution solutionOf(const FastMatching& fast) {
    Solution solution;
    for (auto [u, v] : fast.matchedEdges()) solution.matched.emplace_back(u + 1, v + 1);
    solution.size = solution.matched.size();
    for (std::uint32_t v : fast.barrier()) solution.barrier.push_back(v + 1);
    solution.hasBarrier = true;
    return solution;
}

// Options that bring more of the run onto the threads: the components'
// union-find, and the numbering anew in breadth-first regions.
struct ThreadedOptions {
    const char* name;
    FastOptions options;
};

const ThreadedOptions kThreadedOptions[] = {
    {"defaults", {}},
    {"components counted at once", {.componentsAfter = 0}},
    {"numbered breadth-first", {.breadthOrder = BreadthOrder::Always}},
};

TEST(ParallelStart, EveryThreadCountGivesAProvedMaximumMatching) {
    std::uint64_t leftAlone = 0;
    for (const ThreadCase& c : kCases) {
        const EdgeList graph = c.graph();
        const std::vector<std::uint32_t> ends = oneBasedEnds(graph);
        FastMatching one(graph.vertexCount, ends.data(), graph.edges.size());
        one.run();
        for (const unsigned threads : {2u, 3u, 8u}) {
            for (const ThreadedOptions& variant : kThreadedOptions) {
                FastMatching many(graph.vertexCount, ends.data(), graph.edges.size(), threads);
                FastOptions options = variant.options;
                options.threads = threads;
                options.leastPerThread = 64;
                many.run(options);
                const std::string where =
                    std::string(c.name) + ", " + std::to_string(threads) + " threads, " + variant.name;
                const CheckResult checked = checkSolution(graph, solutionOf(many));
                ASSERT_TRUE(checked.ok) << where << ": " << checked.message;
                EXPECT_TRUE(checked.proved) << where << ": no barrier proves the matching maximum";
                EXPECT_EQ(fastQueryViolation(many), "") << where;
                EXPECT_EQ(many.size(), one.size()) << where;
                leftAlone += many.stats().aloneLeftFree;
            }
        }
    }
    EXPECT_GT(leftAlone, 0u) << "no run left a free vertex alone in its component without a search";
}

// A graph below a few hundred thousand edges is built, and so matched, as on
// one thread whatever the threads given: the same matching and barrier.
TEST(ParallelStart, ASmallGraphGetsTheOneThreadRunOnAnyThreads) {
    const EdgeList graph = random(100000, 200000, 5);
    ASSERT_GT(graph.edges.size(), 2 * kItemsPerThread) << "a graph the build would cut into blocks";
    const std::vector<std::uint32_t> ends = oneBasedEnds(graph);
    const RunEdges edges{graph.vertexCount, ends.data(), graph.edges.size()};
    const auto onThreads = [&](unsigned threads) {
        RunSetup setup;
        setup.fast.threads = threads;
        return runMatching(edges, setup);
    };
    const RunResult one = onThreads(1);
    for (const unsigned threads : {2u, 8u}) {
        const RunResult many = onThreads(threads);
        EXPECT_EQ(many.matched, one.matched) << threads << " threads: another matching than on one";
        EXPECT_EQ(many.barrier, one.barrier) << threads << " threads: another barrier than on one";
    }
}

// Asked for the first time, a watch that says stop ends the run in its
// start, on any threads, with a valid matching and no proof.
TEST(ParallelStart, AStopDuringTheStartLeavesAValidMatching) {
    const EdgeList graph = random(200000, 300000, 3);
    const std::vector<std::uint32_t> ends = oneBasedEnds(graph);
    for (const unsigned threads : {1u, 4u}) {
        FastMatching fast(graph.vertexCount, ends.data(), graph.edges.size(), threads);
        std::uint64_t asked = 0;
        fast.run({.threads = threads, .leastPerThread = 64}, {}, [&](const FastProgress&) {
            ++asked;
            return false;
        });
        const std::string where = std::to_string(threads) + " threads";
        EXPECT_EQ(asked, 1u) << where << ": asked again after it said stop";
        EXPECT_FALSE(fast.complete()) << where;
        EXPECT_EQ(fast.stats().searches, 0u) << where << ": searched after the start was stopped";
        Solution solution = solutionOf(fast);
        solution.barrier.clear();
        solution.hasBarrier = false;
        const CheckResult checked = checkSolution(graph, solution);
        EXPECT_TRUE(checked.ok) << where << ": " << checked.message;
        EXPECT_GT(fast.size(), 0u) << where << ": the start stopped before it matched anything";
    }
}

}  // namespace
}  // namespace kelpor::testing
