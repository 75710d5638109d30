// Graphs built, worked and freed in eight threads at once, each checking
// that what it wrote is what it reads; meant to run under ThreadSanitizer.
#include <algorithm>
#include <barrier>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "graph/Storage.h"

namespace kelpor {
namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 40;

// The first fault a thread found, with its seed, or "".
using Fault = std::string;

// Gives 2 * m vertex numbers from 1 to n, where ends 2k and 2k + 1 make edge k. Self-loops and
// repeated edges may turn up. The generator comes by reference, so a second call draws on instead
// of repeating the first edges.
std::vector<std::uint32_t> randomEnds(std::uint32_t n, std::uint32_t m, std::mt19937& random) {
    std::uniform_int_distribution<std::uint32_t> vertex(1, n);
    std::vector<std::uint32_t> ends(2 * m);
    for (std::uint32_t& end : ends) end = vertex(random);
    return ends;
}

// Every vertex's targets, sorted, as the edge list says they must be.
std::vector<std::vector<std::int32_t>> expectedTargets(std::uint32_t n, const std::vector<std::uint32_t>& ends) {
    std::vector<std::vector<std::int32_t>> targets(n);
    for (std::size_t k = 0; k < ends.size(); k += 2) {
        // Ends count from 1, targets from 0. Each edge is entered at both ends, so a self-loop 3 3
        // puts target 2 twice into the list of vertex 2.
        targets[ends[k] - 1].push_back(static_cast<std::int32_t>(ends[k + 1] - 1));
        targets[ends[k + 1] - 1].push_back(static_cast<std::int32_t>(ends[k] - 1));
    }
    for (auto& list : targets) std::sort(list.begin(), list.end());
    return targets;
}

// Both sides are sorted before they are compared, so the order within a list is free but a missing
// or doubled parallel edge still shows. A fault's text names the rule that did not hold.
Fault checkLists(const GraphData* graph, const std::vector<std::vector<std::int32_t>>& expected) {
    for (std::uint32_t v = 0; v < graph->vertexCount; ++v) {
        std::vector<std::int32_t> targets;
        for (const HalfEdge* h = graph->vertices[v].edges; h != nullptr; h = h->next) {
            if (h->twin->twin != h) return "twins point at each other, vertex " + std::to_string(v);
            targets.push_back(h->target);
        }
        std::sort(targets.begin(), targets.end());
        if (targets != expected[v]) return "a list holds the edges added, vertex " + std::to_string(v);
    }
    return "";
}

// Small records, bloom records and half-edge runs stamped with `stamp`,
// read back after all of them are made, half released and made again.
Fault workRecords(GraphData* graph, std::uint32_t stamp) {
    Arena& arena = *graph->arena;
    std::vector<SearchItem*> items(300);
    std::vector<BloomRecord*> blooms(100);
    std::vector<HalfEdge*> runs(20);
    auto make = [&](std::size_t k) {
        items[k] = allocRecord<SearchItem>(arena);
        items[k]->first = stamp + static_cast<std::uint32_t>(k);
        if (k < blooms.size()) {
            blooms[k] = allocBloomRecord(arena);
            blooms[k]->bloom = stamp + static_cast<std::uint32_t>(k);
        }
        if (k < runs.size()) {
            runs[k] = allocHalfEdges(arena, 1 + k);
            // Run k has 1 + k half-edges and is stamped in its last one, index k, so a block too
            // short for its run would have the stamp outside it.
            runs[k][k].target = static_cast<std::int32_t>(stamp + k);
        }
    };
    auto release = [&](std::size_t k) {
        releaseBlock(arena, items[k]);
        if (k < blooms.size()) releaseBloomRecord(arena, blooms[k]);
        if (k < runs.size()) releaseHalfEdges(arena, runs[k], 1 + k);
    };
    auto check = [&](std::size_t k) -> Fault {
        if (items[k]->first != stamp + k) return "a small record keeps what its thread wrote";
        if (k < blooms.size() && blooms[k]->bloom != stamp + k) return "a bloom record keeps what its thread wrote";
        if (k < runs.size() && runs[k][k].target != static_cast<std::int32_t>(stamp + k)) {
            return "a half-edge run keeps what its thread wrote";
        }
        return "";
    };
    for (std::size_t k = 0; k < items.size(); ++k) make(k);
    // The odd records stay live while the even ones are released and made again, so a block handed
    // out twice would overwrite a stamp that the check below reads.
    for (std::size_t k = 0; k < items.size(); k += 2) release(k);
    for (std::size_t k = 0; k < items.size(); k += 2) make(k);
    Fault fault;
    for (std::size_t k = 0; k < items.size() && fault.empty(); ++k) fault = check(k);
    // Runs after a fault too: the caller still frees the graph.
    for (std::size_t k = 0; k < items.size(); ++k) release(k);
    return fault;
}

Fault oneRound(int thread, int round) {
    // Rounds stay below 1000, so no two rounds share a seed: thread 3, round 7 gets 3007.
    const auto seed = static_cast<std::uint32_t>(1000 * thread + round);
    std::mt19937 random(seed);
    const std::uint32_t n = 50 + 10 * static_cast<std::uint32_t>(thread);
    std::vector<std::uint32_t> ends = randomEnds(n, 3 * n, random);
    // Compared again after freeGraph while other threads still allocate, so the check needs a
    // count that their work does not move.
    const std::int64_t liveBefore = liveBlockCount();
    GraphData* graph = buildGraph(n, ends.data(), static_cast<std::uint32_t>(ends.size() / 2));
    const std::vector<std::uint32_t> added = randomEnds(n, 20, random);
    for (std::size_t k = 0; k < added.size(); k += 2) addEdge(graph, added[k], added[k + 1]);
    ends.insert(ends.end(), added.begin(), added.end());
    Fault fault = checkLists(graph, expectedTargets(n, ends));
    // The stamps of a round are seed * 1000 + k with k below 300, so seed 3007 uses 3007000 to
    // 3007299 and no other round writes the same values.
    if (fault.empty()) fault = workRecords(graph, seed * 1000);
    freeGraph(graph);
    if (fault.empty() && liveBlockCount() != liveBefore) fault = "the thread's blocks all come back";
    return fault.empty() ? fault : fault + ", seed " + std::to_string(seed);
}

TEST(ArenaThreads, EightThreadsBuildWorkAndFreeTheirOwnGraphs) {
    // Must expect exactly as many arrivals as threads are started; with fewer threads they would
    // all wait forever.
    std::barrier start(kThreads);
    std::vector<Fault> faults(kThreads);
    std::vector<std::thread> threads;
    for (int k = 0; k < kThreads; ++k) {
        // Captures k by value because the loop goes on changing it. Each thread writes only its
        // own element of faults, which has its full size before the first thread starts, so no
        // lock is needed.
        threads.emplace_back([&, k] {
            start.arrive_and_wait();
            for (int round = 0; round < kRounds && faults[k].empty(); ++round) faults[k] = oneRound(k, round);
        });
    }
    // All threads are joined before faults is read.
    for (std::thread& thread : threads) thread.join();
    for (int k = 0; k < kThreads; ++k) EXPECT_EQ(faults[k], "") << "thread " << k;
}

}  // namespace
}  // namespace kelpor
