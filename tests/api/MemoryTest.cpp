// Memory running out at every allocation of a run, one run per allocation:
// the run must throw std::bad_alloc and leave the matching it found the
// object holding, the start before a first run, the last result after one.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "kelpor/kelpor.h"

namespace {

// Negative: no failure armed. Otherwise the allocations still allowed.
std::atomic<long> allocationsLeft{-1};

}  // namespace

void* operator new(std::size_t bytes) {
    if (allocationsLeft.load() >= 0 && allocationsLeft.fetch_sub(1) == 0) throw std::bad_alloc();
    if (void* block = std::malloc(bytes != 0 ? bytes : 1)) return block;
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace {

struct Snapshot {
    std::uint64_t size;
    std::vector<kelpor::Edge> matched;

    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshotOf(const kelpor::Matching& matching) { return {matching.size(), matching.matchedEdges()}; }

// Fails allocation k, k + 1, ... of one run each until a run gets through;
// returns how many runs failed.
int failEveryAllocation(kelpor::Matching& matching, const Snapshot& before, bool ranBefore) {
    for (int k = 0;; ++k) {
        allocationsLeft = k;
        try {
            matching.run();
            allocationsLeft = -1;
            return k;
        } catch (const std::bad_alloc&) {
            allocationsLeft = -1;
        }
        EXPECT_EQ(snapshotOf(matching), before) << "after a failure at allocation " << k;
        if (ranBefore) {
            EXPECT_NO_THROW(matching.barrier());
        } else {
            EXPECT_THROW(matching.barrier(), kelpor::Error);
        }
    }
}

TEST(LibraryMemory, ARunThatRunsOutLeavesTheMatchingItHeld) {
    std::mt19937_64 random(7);
    std::uniform_int_distribution<std::uint32_t> vertex(0, 199);
    std::vector<kelpor::Edge> edges;
    for (int k = 0; k < 400; ++k) edges.emplace_back(vertex(random), vertex(random));
    const kelpor::Graph graph(200, edges);
    const auto [u, v] = *std::find_if(edges.begin(), edges.end(), [](const kelpor::Edge& e) { return e.first != e.second; });
    const std::vector<kelpor::Edge> start = {{std::min(u, v), std::max(u, v)}};

    for (kelpor::Method method : {kelpor::Method::Auto, kelpor::Method::Mv}) {
        SCOPED_TRACE(method == kelpor::Method::Mv ? "mv" : "auto");
        kelpor::Matching reference(graph, {.method = method, .start = start});
        reference.run();

        kelpor::Matching matching(graph, {.method = method, .start = start});
        EXPECT_GT(failEveryAllocation(matching, snapshotOf(matching), false), 0);
        EXPECT_EQ(snapshotOf(matching), snapshotOf(reference));
        failEveryAllocation(matching, snapshotOf(reference), true);
        EXPECT_EQ(matching.barrier(), reference.barrier());
    }
}

}  // namespace
