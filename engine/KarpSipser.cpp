#include "engine/KarpSipser.h"

#include <algorithm>
#include <atomic>

#include "engine/Parallel.h"
#include "engine/Rank.h"

namespace kelpor {
namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFFu;
// A vertex whose claims fail this often, its neighbours being matched by
// other threads at the time, is left to the round on one thread.
constexpr int kClaimTries = 4;

// One thread's share of the start. Shared: other threads work on the same
// vertices at the same time, so every mate and degree is read and written
// atomically, and a pair is claimed, not simply matched.
template <bool Shared>
class StartWorker {
public:
    StartWorker(const StartGraph& graph, StartTies ties) : g_(graph), ranked_(ties == StartTies::Ranked) {}

    std::uint64_t matched() const { return matched_; }
    void expect(std::uint32_t v) { single_.push_back(v); }

    // The degree rule, until no vertex this worker knows of has one free neighbour.
    void matchSingles() {
        while (!single_.empty()) {
            const std::uint32_t v = single_.back();
            single_.pop_back();
            for (int tries = 0; tries < kClaimTries && isFree(v) && degree(v) != 0; ++tries) {
                const std::uint32_t w = freeNeighbour(v);
                if (w == kNone || take(v, w)) break;
            }
        }
    }

    // Free vertex v matched to its free neighbour of least free degree, then the degree rule.
    void visit(std::uint32_t v) {
        for (int tries = 0; tries < kClaimTries && isFree(v) && degree(v) != 0; ++tries) {
            const std::uint32_t w = choiceFor(v);
            if (w == kNone || take(v, w)) break;
        }
        matchSingles();
    }

    bool isFree(std::uint32_t v) const { return load(g_.vertices[v].mate) == kNone; }
    std::uint32_t degree(std::uint32_t v) const { return load(g_.vertices[v].state); }

private:
    static std::uint32_t load(std::uint32_t& word) {
        if constexpr (Shared) {
            return std::atomic_ref<std::uint32_t>(word).load(std::memory_order_relaxed);
        } else {
            return word;
        }
    }

    // The count before.
    std::uint32_t dropDegree(std::uint32_t v) {
        std::uint32_t& word = g_.vertices[v].state;
        if constexpr (Shared) {
            return std::atomic_ref<std::uint32_t>(word).fetch_sub(1, std::memory_order_relaxed);
        } else {
            return word--;
        }
    }

    // Lower end first: two threads after pairs that share a vertex cannot
    // each hold one end the other needs.
    bool claim(std::uint32_t u, std::uint32_t v) {
        if constexpr (Shared) {
            const std::uint32_t low = std::min(u, v);
            const std::uint32_t high = std::max(u, v);
            std::atomic_ref<std::uint32_t> lowMate(g_.vertices[low].mate);
            std::uint32_t none = kNone;
            if (!lowMate.compare_exchange_strong(none, high, std::memory_order_relaxed)) return false;
            none = kNone;
            std::atomic_ref<std::uint32_t> highMate(g_.vertices[high].mate);
            if (highMate.compare_exchange_strong(none, low, std::memory_order_relaxed)) return true;
            lowMate.store(kNone, std::memory_order_relaxed);
            return false;
        } else {
            g_.vertices[u].mate = v;
            g_.vertices[v].mate = u;
            return true;
        }
    }

    // Matches u and v if both are free, and counts them out of their
    // neighbours' free degrees.
    bool take(std::uint32_t u, std::uint32_t v) {
        if (!claim(u, v)) return false;
        ++matched_;
        for (const std::uint32_t end : {u, v}) {
            for (std::uint32_t i = g_.offsets[end]; i < g_.offsets[end + 1]; ++i) {
                const std::uint32_t w = g_.targets[i];
                if (dropDegree(w) == 2 && isFree(w)) single_.push_back(w);
            }
        }
        return true;
    }

    std::uint32_t freeNeighbour(std::uint32_t v) const {
        for (std::uint32_t i = g_.offsets[v]; i < g_.offsets[v + 1]; ++i) {
            if (isFree(g_.targets[i])) return g_.targets[i];
        }
        return kNone;
    }

    std::uint32_t choiceFor(std::uint32_t v) const {
        std::uint32_t best = kNone;
        std::uint32_t bestDegree = 0;
        const std::uint32_t salt = tieRank(v);
        for (std::uint32_t i = g_.offsets[v]; i < g_.offsets[v + 1]; ++i) {
            const std::uint32_t w = g_.targets[i];
            if (!isFree(w)) continue;
            const std::uint32_t d = degree(w);
            if (best == kNone || d < bestDegree ||
                (ranked_ && d == bestDegree && tieRank(w ^ salt) < tieRank(best ^ salt))) {
                best = w;
                bestDegree = d;
            }
        }
        return best;
    }

    const StartGraph& g_;
    const bool ranked_;
    std::vector<std::uint32_t> single_;
    std::uint64_t matched_ = 0;
};

// Each free vertex's free degree in its state; where nothing is matched
// yet, that is its list's length, with no neighbour to look at.
void countFreeDegrees(const StartGraph& g, bool anyMatched, std::uint32_t begin, std::uint32_t end) {
    for (std::uint32_t v = begin; v < end; ++v) {
        VertexState& s = g.vertices[v];
        if (s.mate != kNone) continue;
        if (!anyMatched) {
            s.state = g.offsets[v + 1] - g.offsets[v];
            continue;
        }
        s.state = 0;
        for (std::uint32_t i = g.offsets[v]; i < g.offsets[v + 1]; ++i) s.state += g.vertices[g.targets[i]].mate == kNone;
    }
}

template <bool Shared>
void expectSingles(const StartGraph& g, StartWorker<Shared>& worker, std::uint32_t begin, std::uint32_t end) {
    for (std::uint32_t v = begin; v < end; ++v) {
        if (g.vertices[v].mate == kNone && g.vertices[v].state == 1) worker.expect(v);
    }
}

// The whole start on the calling thread: degrees, singles, then the
// vertices given first, then all in number order.
std::uint64_t startAlone(const StartGraph& g, const std::vector<std::uint32_t>& first, StartTies ties,
                         bool anyMatched) {
    countFreeDegrees(g, anyMatched, 0, g.count);
    StartWorker<false> worker(g, ties);
    expectSingles(g, worker, 0, g.count);
    worker.matchSingles();
    for (const std::uint32_t v : first) worker.visit(v);
    for (std::uint32_t v = 0; v < g.count; ++v) worker.visit(v);
    return worker.matched();
}

// The degree rule from the singles of each block, the vertices given first
// on the calling thread, the blocks in number order, then everything left
// on the calling thread.
std::uint64_t startTogether(const StartGraph& g, const std::vector<std::uint32_t>& first, StartTies ties,
                            bool anyMatched, unsigned blocks) {
    std::vector<std::uint64_t> matched(blocks, 0);
    forEachBlock(blocks, g.count, [&](unsigned, std::uint64_t begin, std::uint64_t end) {
        countFreeDegrees(g, anyMatched, static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end));
    });
    forEachBlock(blocks, g.count, [&](unsigned block, std::uint64_t begin, std::uint64_t end) {
        StartWorker<true> worker(g, ties);
        expectSingles(g, worker, static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end));
        worker.matchSingles();
        matched[block] += worker.matched();
    });
    StartWorker<true> leader(g, ties);
    for (const std::uint32_t v : first) leader.visit(v);
    forEachBlock(blocks, g.count, [&](unsigned block, std::uint64_t begin, std::uint64_t end) {
        StartWorker<true> worker(g, ties);
        for (auto v = static_cast<std::uint32_t>(begin); v < end; ++v) worker.visit(v);
        matched[block] += worker.matched();
    });
    StartWorker<false> rest(g, ties);
    expectSingles(g, rest, 0, g.count);
    rest.matchSingles();
    for (std::uint32_t v = 0; v < g.count; ++v) rest.visit(v);
    std::uint64_t total = leader.matched() + rest.matched();
    for (const std::uint64_t m : matched) total += m;
    return total;
}

}  // namespace

std::uint64_t karpSipser(const StartGraph& graph, const std::vector<std::uint32_t>& first, StartTies ties,
                         unsigned threads, std::uint32_t leastPerThread) {
    const bool anyMatched = std::any_of(graph.vertices, graph.vertices + graph.count,
                                        [](const VertexState& s) { return s.mate != kNone; });
    const unsigned blocks = threadsFor(threads, graph.count, leastPerThread);
    const std::uint64_t matched =
        blocks <= 1 ? startAlone(graph, first, ties, anyMatched) : startTogether(graph, first, ties, anyMatched, blocks);
    forEachBlock(blocks, graph.count, [&](unsigned, std::uint64_t begin, std::uint64_t end) {
        for (std::uint64_t v = begin; v < end; ++v) graph.vertices[v].state = 0;
    });
    return matched;
}

}  // namespace kelpor
