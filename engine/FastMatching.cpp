#include "engine/FastMatching.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

#include "engine/Engine.h"
#include "engine/KarpSipser.h"
#include "engine/Parallel.h"
#include "engine/Rank.h"
#include "graph/Storage.h"

namespace kelpor {
namespace {

constexpr std::uint32_t kRemoved = 0xFFFFFFFFu;
// From this many vertices on, a graph no longer fits the caches: where its
// vertices lie in memory counts, and a probe of this many is cheap beside it.
constexpr std::uint32_t kLargeGraph = 1u << 16;
// A numbering whose sampled edges join near numbers (shareOfNearEdges) less
// often than this scatters the graph in memory: as in a shuffled mesh, where
// hardly any are near, and unlike one numbered row by row, where most are.
constexpr double kMostlyFar = 0.25;

// A fixed-seed pseudo-random permutation of 0 .. count - 1, walked without
// storing it: a bijection of the b-bit numbers (odd multiplications, xor
// shifts and additions, each invertible modulo 2^b), whose values of count
// or more are skipped. Under half of what it walks is skipped.
class VisitPermutation {
public:
    explicit VisitPermutation(std::uint32_t count) : count_(count) {
        while (bits_ < 32 && (std::uint64_t{1} << bits_) < count) ++bits_;
        mask_ = bits_ == 32 ? 0xFFFFFFFFu : (1u << bits_) - 1;
        shift_ = bits_ / 2 + 1;
    }

    // The next vertex of the walk from `at`, or count when none is left.
    std::uint32_t next(std::uint64_t& at) const {
        for (; at <= mask_; ++at) {
            const std::uint32_t v = scramble(static_cast<std::uint32_t>(at));
            if (v < count_) {
                ++at;
                return v;
            }
        }
        return count_;
    }

private:
    std::uint32_t scramble(std::uint32_t x) const {
        for (const std::uint32_t key : {kVisitSeed, 0x2545F491u, 0x9E3779B9u}) {
            x = (x * 0x2C1B3C6Du + key) & mask_;
            x ^= x >> shift_;
        }
        return x;
    }

    std::uint32_t count_;
    std::uint32_t bits_ = 0;
    std::uint32_t mask_ = 0;
    std::uint32_t shift_ = 1;
};

// Asks for the cache line of `p` ahead of its use, where the compiler can.
inline void prefetch(const void* p) {
#if defined(__GNUC__)
    __builtin_prefetch(p);
#else
    (void)p;
#endif
}

// How far ahead in its queue a breadth-first walk asks for a vertex's list:
// on a graph numbered at random each list is a miss of its own.
constexpr std::size_t kAhead = 8;

}  // namespace

// One alternating tree at a time (Edmonds; blossoms as union-find sets, after
// Gabow 1976). Labels: an even vertex reached through its matched edge from
// inner t carries the vertex label `first` = the even vertex t was reached
// from; an inner vertex made even by the blossom of edge (x, y), x on its
// side, carries the edge label (x, y); the root carries none. The even path
// P(v) from v to the root is then
//   vertex label s: v, mate(v), P(s);
//   edge label (x, y): v, mate(v), ..., x (the tree path read downwards), y, P(y),
// which is all that augmenting needs. An edge label is kept as the place of
// the edge in a list, `first`, whose ends the list and its owner give back:
// only augmenting reads it, and it costs a vertex 4 bytes less.
//
// A state is 4 * number + kind, for the search or tree of that number:
// kind 0 even (root or vertex label), 1 odd, 2 even with an edge label.
//
// A forest pass grows one tree from every free vertex, all in one queue,
// with the same labels plus each labelled vertex's tree (its root). An
// even-even edge between two trees is an augmenting path; once it is
// flipped, both trees are joined and sit out the rest of the pass. A tree
// met another one when an edge from its even vertex reached a vertex of
// another tree, odd or joined (Edmonds' forest ignores even-odd edges
// between trees). A tree still alone at the end of the pass had every edge
// of its even vertices end in itself or in the vertices removed before: it
// is Hungarian, as a failed search's tree is.
class FastMatching::Search {
public:
    explicit Search(FastMatching& owner)
        : g_(owner), labels_(owner.originalOf_.size()) {}

    enum class Grown { Path, Hungarian, GaveUp };
    static constexpr std::uint64_t kNoLimit = ~std::uint64_t{0};

    // Grows the tree of free vertex r until an augmenting path is found and
    // flipped or the tree is Hungarian; given up once it has cost
    // `stepLimit` steps, which changes nothing: its labels carry its own
    // number, which no later search reads.
    Grown grow(std::uint32_t r, std::uint64_t stepLimit = kNoLimit) {
        even_ = 4 * takeNumbers(1);
        queue_.clear();
        labelEven(r, kNone);
        const std::uint64_t start = g_.stats_.searchSteps;
        for (std::size_t head = 0; head < queue_.size(); ++head) {
            if (scanEvenVertex(queue_[head])) return Grown::Path;
            if (g_.stats_.searchSteps - start >= stepLimit) return Grown::GaveUp;
        }
        return Grown::Hungarian;
    }

    // After a failed grow: the tree's vertices leave the graph, its inner
    // ones join the barrier.
    void removeTree(std::vector<std::uint32_t>& barrier) {
        forEachLabelled([&](std::uint32_t v) { remove(v, barrier); });
    }

    // For each of `free`, its connected component (its least vertex), the
    // vertices in Hungarian trees counted: by union-find on the labels'
    // parent fields, which no search needs between two searches, on
    // `blocks` threads.
    std::vector<std::uint32_t> componentsOf(const std::vector<std::uint32_t>& free, unsigned blocks) {
        const auto count = static_cast<std::uint32_t>(labels_.size());
        forEachBlock(blocks, count, [&](unsigned, std::uint64_t begin, std::uint64_t end) {
            for (auto v = static_cast<std::uint32_t>(begin); v < end; ++v) labels_[v].parent = v;
        });
        forEachBlock(blocks, count, [&](unsigned, std::uint64_t begin, std::uint64_t end) {
            for (auto v = static_cast<std::uint32_t>(begin); v < end; ++v) {
                for (std::uint32_t i = g_.offsets_[v]; i < g_.offsets_[v + 1]; ++i) {
                    if (g_.targets_[i] > v) join(v, g_.targets_[i]);
                }
            }
        });
        std::vector<std::uint32_t> components;
        components.reserve(free.size());
        for (std::uint32_t v : free) components.push_back(componentRoot(v));
        return components;
    }

    // Grows the forest of the free vertices `roots`, which must be all the
    // free vertices left, and returns how many augmenting paths it flipped.
    // The trees proved Hungarian leave the graph, their inner vertices join
    // the barrier; with no path found, that is every tree. Given
    // `meetingSteps`, the steps go there and the forest stops at its first
    // path, proving no tree Hungarian: a meeting search.
    std::uint64_t growForest(const std::vector<std::uint32_t>& roots, std::vector<std::uint32_t>& barrier,
                             std::uint64_t* meetingSteps = nullptr) {
        steps_ = meetingSteps != nullptr ? meetingSteps : &g_.stats_.passSteps;
        firstTree_ = takeNumbers(roots.size());
        fates_.assign(roots.size(), kAlone);
        queue_.clear();
        for (std::uint32_t k = 0; k < roots.size(); ++k) {
            even_ = 4 * (firstTree_ + k);
            labelEven(roots[k], kNone);
        }
        std::uint64_t found = 0;
        for (std::size_t head = 0; head < queue_.size(); ++head) {
            const std::uint32_t x = queue_[head];
            if (fates_[treeOf(g_.vertices_[x].state)] != kJoined && scanForestVertex(x)) {
                ++found;
                if (meetingSteps != nullptr) return found;
            }
        }
        removeHungarianTrees(found == 0, barrier);
        return found;
    }

private:
    enum TreeFate : std::uint8_t { kAlone, kMet, kJoined };

    // Takes `count` numbers for searches or trees. A state holds four times
    // a number, plus its kind, below kRemoved; once the numbers run out,
    // every state not removed is cleared, as if no search had labelled it,
    // and the numbers start again.
    std::uint32_t takeNumbers(std::uint64_t count) {
        constexpr std::uint64_t kNumbers = (kRemoved - 1) / 4;
        if (searchCount_ + count >= kNumbers) {
            for (VertexState& vertex : g_.vertices_) {
                if (vertex.state != kRemoved) vertex.state = 0;
            }
            searchCount_ = 0;
        }
        const std::uint32_t first = searchCount_ + 1;
        searchCount_ += static_cast<std::uint32_t>(count);
        return first;
    }

    // In a forest, tree k (of roots[k]) has its own number, firstTree_ + k:
    // a labelled vertex's state says its tree, with no array of its own.
    std::uint32_t treeOf(std::uint32_t state) const { return (state >> 2) - firstTree_; }

    // Union-find safe on many threads (each root is hooked once, by
    // compare-and-swap, under a lesser one, so parents only ever decrease);
    // path halving may lose a race, which costs a step, not the answer.
    std::atomic_ref<std::uint32_t> parentOf(std::uint32_t v) { return std::atomic_ref<std::uint32_t>(labels_[v].parent); }

    std::uint32_t componentRoot(std::uint32_t v) {
        for (;;) {
            std::uint32_t p = parentOf(v).load(std::memory_order_relaxed);
            if (p == v) return v;
            const std::uint32_t above = parentOf(p).load(std::memory_order_relaxed);
            if (above != p) parentOf(v).compare_exchange_weak(p, above, std::memory_order_relaxed);
            v = above;
        }
    }

    void join(std::uint32_t a, std::uint32_t b) {
        for (;;) {
            a = componentRoot(a);
            b = componentRoot(b);
            if (a == b) return;
            if (a < b) std::swap(a, b);
            std::uint32_t expected = a;
            if (parentOf(a).compare_exchange_strong(expected, b, std::memory_order_relaxed)) return;
        }
    }

    // A free vertex's neighbour is labelled in the same pass (all free
    // vertices are roots), so an unlabelled neighbour is matched, and its
    // mate is unlabelled too.
    bool scanForestVertex(std::uint32_t x) {
        const std::uint32_t* t = g_.targets_.data();
        const std::uint32_t end = g_.offsets_[x + 1];
        const std::uint32_t tx = treeOf(g_.vertices_[x].state);
        even_ = 4 * (firstTree_ + tx);
        *steps_ += end - g_.offsets_[x];
        for (std::uint32_t i = g_.offsets_[x]; i < end; ++i) {
            const std::uint32_t y = t[i];
            const std::uint32_t state = g_.vertices_[y].state;
            if (state == kRemoved) continue;
            if (state < 4 * firstTree_) {
                const std::uint32_t z = g_.vertices_[y].mate;
                labelOdd(y, x);
                labelEven(z, x);
                continue;
            }
            const std::uint32_t ty = treeOf(state);
            const bool even = (state & 1) == 0;
            if (ty == tx) {
                if (even) {
                    const std::uint32_t bx = baseOf(x);
                    const std::uint32_t by = baseOf(y);
                    if (bx != by) shrinkBlossom(i, bx, by);
                }
                continue;
            }
            if (even && fates_[ty] != kJoined) {
                rematch(x, y, *steps_);
                rematch(y, x, *steps_);
                fates_[tx] = kJoined;
                fates_[ty] = kJoined;
                return true;
            }
            fates_[tx] = kMet;
        }
        return false;
    }

    void removeHungarianTrees(bool everyTree, std::vector<std::uint32_t>& barrier) {
        forEachLabelled([&](std::uint32_t v) {
            const std::uint32_t state = g_.vertices_[v].state;
            if (state != kRemoved && (everyTree || fates_[treeOf(state)] == kAlone)) remove(v, barrier);
        });
    }

    // Every vertex the search or pass labelled, some more than once, and
    // none removed yet. Each labelled vertex is in the queue, or is the
    // inner mate of one there that no path has flipped (in a tree joined by
    // a path the mates changed; the caller leaves such trees alone).
    template <class Visit>
    void forEachLabelled(Visit&& visit) {
        for (std::uint32_t v : queue_) {
            visit(v);
            const std::uint32_t t = g_.vertices_[v].mate;
            if (t != kNone) visit(t);
        }
    }

    void remove(std::uint32_t v, std::vector<std::uint32_t>& barrier) {
        VertexState& vertex = g_.vertices_[v];
        if (vertex.state == kRemoved) return;
        if ((vertex.state & 1) != 0) barrier.push_back(v);
        vertex.state = kRemoved;
    }

    bool scanEvenVertex(std::uint32_t x) {
        const std::uint32_t* t = g_.targets_.data();
        const std::uint32_t end = g_.offsets_[x + 1];
        g_.stats_.searchSteps += end - g_.offsets_[x];
        for (std::uint32_t i = g_.offsets_[x]; i < end; ++i) {
            const std::uint32_t y = t[i];
            const std::uint32_t state = g_.vertices_[y].state;
            if (state == even_ + 1 || state == kRemoved) continue;
            if ((state | 2) == (even_ | 2)) {
                const std::uint32_t bx = baseOf(x);
                const std::uint32_t by = baseOf(y);
                if (bx != by) shrinkBlossom(i, bx, by);
                continue;
            }
            const std::uint32_t z = g_.vertices_[y].mate;
            if (z == kNone) {
                augment(x, y);
                return true;
            }
            labelOdd(y, x);
            labelEven(z, x);
        }
        return false;
    }

    void labelEven(std::uint32_t v, std::uint32_t label) {
        g_.vertices_[v].state = even_;
        labels_[v].first = label;
        labels_[v].parent = v;
        queue_.push_back(v);
    }

    void labelOdd(std::uint32_t v, std::uint32_t from) {
        g_.vertices_[v].state = even_ + 1;
        labels_[v].first = from;
        labels_[v].parent = v;
    }

    std::uint32_t root(std::uint32_t v) {
        while (labels_[v].parent != v) {
            labels_[v].parent = labels_[labels_[v].parent].parent;
            v = labels_[v].parent;
        }
        return v;
    }
    // A blossom's set is always joined to the set of its base, so the root
    // of a set is its base.
    std::uint32_t baseOf(std::uint32_t v) { return root(v); }

    // The base next above even base b, or none at the root. b's mate is
    // inner and in no blossom, so its label is still the vertex it came from.
    std::uint32_t baseAbove(std::uint32_t b) {
        const std::uint32_t t = g_.vertices_[b].mate;
        return t == kNone ? kNone : baseOf(labels_[t].first);
    }

    // Steps up from both bases in turn, so the cost follows the blossom, not
    // the depth of the tree.
    std::uint32_t commonBase(std::uint32_t a, std::uint32_t b) {
        if (marks_.empty()) marks_ = Array<std::uint64_t>((std::uint64_t{labels_.size()} + 63) / 64);
        std::uint32_t top = kNone;
        while (top == kNone) {
            if (a != kNone) {
                std::uint64_t& word = marks_[a / 64];
                const std::uint64_t bit = std::uint64_t{1} << (a % 64);
                if (word & bit) {
                    top = a;
                } else {
                    word |= bit;
                    marked_.push_back(a);
                    a = baseAbove(a);
                }
            }
            std::swap(a, b);
        }
        for (std::uint32_t v : marked_) marks_[v / 64] = 0;
        marked_.clear();
        return top;
    }

    // The blossom of the edge at place `edge` of a list, between the sets of
    // bases bx and by.
    void shrinkBlossom(std::uint32_t edge, std::uint32_t bx, std::uint32_t by) {
        ++g_.stats_.blossoms;
        const std::uint32_t top = commonBase(bx, by);
        shrinkSide(top, bx, edge);
        shrinkSide(top, by, edge);
    }

    // The inner vertices from base b up to `top` become even with the edge
    // label of `edge`; every set on the way joins top's, whose base stays top.
    void shrinkSide(std::uint32_t top, std::uint32_t b, std::uint32_t edge) {
        const std::uint32_t topRoot = root(top);
        while (b != top) {
            const std::uint32_t t = g_.vertices_[b].mate;
            const std::uint32_t above = labels_[t].first;
            g_.vertices_[t].state = even_ + 2;
            labels_[t].first = edge;
            queue_.push_back(t);
            labels_[root(b)].parent = topRoot;
            labels_[t].parent = topRoot;
            b = baseOf(above);
        }
    }

    // Matches x to the free vertex y and flips P(x).
    void augment(std::uint32_t x, std::uint32_t y) {
        g_.vertices_[y].mate = x;
        rematch(x, y, g_.stats_.searchSteps);
    }

    // Matches x to y and flips P(x) (Gabow's rematch, with an explicit
    // stack: the two halves of an edge label are disjoint, so their order
    // does not matter).
    // Each vertex flipped counts as a step: a long path costs what it is long.
    void rematch(std::uint32_t x, std::uint32_t y, std::uint64_t& steps) {
        stack_.clear();
        stack_.emplace_back(x, y);
        while (!stack_.empty()) {
            const auto [v, w] = stack_.back();
            stack_.pop_back();
            ++steps;
            const std::uint32_t t = g_.vertices_[v].mate;
            g_.vertices_[v].mate = w;
            // The root, or the joint where an edge label's path meets the
            // part already flipped.
            if (t == kNone || g_.vertices_[t].mate != v) continue;
            if ((g_.vertices_[v].state & 2) == 0) {
                g_.vertices_[t].mate = labels_[v].first;
                stack_.emplace_back(labels_[v].first, t);
            } else {
                const std::uint32_t x = ownerOf(labels_[v].first);
                const std::uint32_t y = g_.targets_[labels_[v].first];
                stack_.emplace_back(x, y);
                stack_.emplace_back(y, x);
            }
        }
    }

    // The vertex whose list holds place `edge`.
    std::uint32_t ownerOf(std::uint32_t edge) const {
        const auto at = std::upper_bound(g_.offsets_.begin(), g_.offsets_.end(), edge);
        return static_cast<std::uint32_t>(at - g_.offsets_.begin() - 1);
    }

    FastMatching& g_;
    std::uint32_t even_ = 0;
    std::uint32_t searchCount_ = 0;
    // Per vertex, side by side: labelling a vertex writes them at once.
    // Zeroed by the system, so that the pages of vertices no search reaches
    // cost no memory.
    struct Labels {
        std::uint32_t first;   // a vertex, or the place of an edge label's edge
        std::uint32_t parent;  // union-find over the tree's vertices
    };
    Array<Labels> labels_;
    // The bases commonBase has passed, a bit per vertex, cleared after each.
    Array<std::uint64_t> marks_;
    std::vector<std::uint32_t> marked_;
    std::uint32_t firstTree_ = 0;  // the number of a forest's first tree
    std::vector<TreeFate> fates_;  // per tree of the forest
    std::vector<std::uint32_t> queue_;  // the even vertices, of the search or of the whole pass
    std::uint64_t* steps_ = nullptr;    // where the forest counts its steps
    std::vector<std::pair<std::uint32_t, std::uint32_t>> stack_;
};

namespace {

// The build only asks whether to go on: nothing is matched yet.
BuildWatch buildWatchOf(const FastMatching::KeepGoing& keepGoing, std::uint32_t vertexCount) {
    if (!keepGoing) return {};
    return {[&keepGoing, vertexCount] { return keepGoing(FastProgress{0, 0, vertexCount}); }};
}

}  // namespace

FastMatching::FastMatching(std::uint32_t vertexCount, const std::uint32_t* ends, std::uint64_t edgeCount,
                           unsigned threads, const KeepGoing& keepGoing)
    : vertexCount_(vertexCount) {
    take(buildCompactGraph(vertexCount, ends, edgeCount, threads, buildWatchOf(keepGoing, vertexCount)));
}

FastMatching::FastMatching(std::uint32_t vertexCount, std::uint32_t* ends, std::uint64_t edgeCount, unsigned threads,
                           ConsumeEnds, const KeepGoing& keepGoing)
    : vertexCount_(vertexCount) {
    take(buildCompactGraphConsuming(vertexCount, ends, edgeCount, threads, kLeastEdgesToTakeApart,
                                    buildWatchOf(keepGoing, vertexCount)));
}

void FastMatching::take(CompactGraph graph) {
    buildStopped_ = graph.stopped;
    originalOf_ = std::move(graph.originalOf);
    offsets_ = std::move(graph.offsets);
    targets_ = std::move(graph.targets);
}

std::uint32_t FastMatching::compactOf(std::uint32_t v) const {
    if (sortedOriginal_.empty()) return originalOf_.placeOf(v);
    const std::uint32_t place = sortedOriginal_.placeOf(v);
    return place == kNone ? kNone : compactOfSorted_[place];
}

// Breadth-first order pays where the numbering is scattered but the graph
// is not: where the edges of the numbering mostly join far numbers, and the
// graph is not one whose breadth-first layers are few and wide (a random
// graph, where no numbering brings neighbours together). Small graphs fit
// the caches whatever their numbering.
bool FastMatching::worthOrderingByBreadth(BreadthOrder rule) const {
    const auto compact = static_cast<std::uint32_t>(originalOf_.size());
    if (rule == BreadthOrder::Never || compact < 2) return false;
    if (rule == BreadthOrder::Always) return true;
    return compact >= kLargeGraph && shareOfNearEdges() < kMostlyFar && !hasWideLayers();
}

// Whether a breadth-first search reaches the graph's vertices in a few wide
// layers, as in a random or power-law graph, rather than many narrow ones,
// as in a mesh, a map or a chain. Only large graphs are probed.
bool FastMatching::hasWideLayers() const {
    constexpr double kWideLayer = 1024;
    return originalOf_.size() >= kLargeGraph && meanLayerSize(kLargeGraph) > kWideLayer;
}

// Of a sample of the edges, the share that join numbers less than a few
// pages of vertex state apart.
double FastMatching::shareOfNearEdges() const {
    constexpr std::uint32_t kNear = 4096;
    constexpr std::uint32_t kEvery = 7;
    std::uint64_t near = 0;
    std::uint64_t seen = 0;
    for (std::uint32_t v = 0; v + 1 < offsets_.size(); v += kEvery) {
        for (std::uint32_t i = offsets_[v]; i < offsets_[v + 1]; ++i) {
            const std::uint32_t w = targets_[i];
            near += (w > v ? w - v : v - w) < kNear;
            ++seen;
        }
    }
    return seen == 0 ? 1.0 : static_cast<double>(near) / static_cast<double>(seen);
}

// Breadth-first from the vertex of least rank, then from each vertex not
// reached in number order, until `budget` vertices are reached: how many
// that is per layer.
double FastMatching::meanLayerSize(std::uint32_t budget) const {
    const auto compact = static_cast<std::uint32_t>(originalOf_.size());
    std::vector<std::uint8_t> reached(compact, 0);
    std::vector<std::uint32_t> queue;
    std::uint64_t layers = 0;
    const std::uint32_t first = leastRankVertex();
    for (std::uint32_t k = 0; k <= compact && queue.size() < budget; ++k) {
        const std::uint32_t s = k == 0 ? first : k - 1;
        if (s >= compact || reached[s]) continue;
        reached[s] = 1;
        queue.push_back(s);
        for (std::size_t head = queue.size() - 1, layerEnd = queue.size(); head < queue.size() && queue.size() < budget;) {
            const std::uint32_t x = queue[head];
            for (std::uint32_t i = offsets_[x]; i < offsets_[x + 1]; ++i) {
                if (reached[targets_[i]]) continue;
                reached[targets_[i]] = 1;
                queue.push_back(targets_[i]);
            }
            if (++head == layerEnd) {
                ++layers;
                layerEnd = queue.size();
            }
        }
    }
    return static_cast<double>(queue.size()) / static_cast<double>(std::max<std::uint64_t>(layers, 1));
}

// Where breadth-first walks start, so that no numbering picks it: a vertex
// with an edge.
std::uint32_t FastMatching::leastRankVertex() const {
    const auto compact = static_cast<std::uint32_t>(originalOf_.size());
    std::uint32_t first = kNone;
    for (std::uint32_t c = 0; c < compact; ++c) {
        if (offsets_[c] == offsets_[c + 1]) continue;
        if (first == kNone || tieRank(c) < tieRank(first)) first = c;
    }
    return first == kNone ? 0 : first;
}

// Every compact vertex in breadth-first order: from the vertex of least
// rank, then from each vertex not yet reached in number order. The marks are
// bits, so that they stay in the caches on all but the largest graphs.
std::vector<std::uint32_t> FastMatching::breadthFirstOrder() const {
    const auto compact = static_cast<std::uint32_t>(originalOf_.size());
    std::vector<std::uint32_t> order;
    order.reserve(compact);
    std::vector<std::uint64_t> reached((std::size_t{compact} + 63) / 64, 0);
    const auto reach = [&](std::uint32_t v) {
        std::uint64_t& word = reached[v / 64];
        const std::uint64_t bit = std::uint64_t{1} << (v % 64);
        if (word & bit) return;
        word |= bit;
        order.push_back(v);
    };
    const std::uint32_t first = leastRankVertex();
    for (std::uint32_t k = 0; k <= compact; ++k) {
        const std::uint32_t s = k == 0 ? first : k - 1;
        if (s >= compact) continue;
        std::size_t head = order.size();
        reach(s);
        for (; head < order.size(); ++head) {
            if (head + 2 * kAhead < order.size()) prefetch(&offsets_[order[head + 2 * kAhead]]);
            if (head + kAhead < order.size()) prefetch(&targets_[offsets_[order[head + kAhead]]]);
            const std::uint32_t x = order[head];
            for (std::uint32_t i = offsets_[x]; i < offsets_[x + 1]; ++i) reach(targets_[i]);
        }
    }
    return order;
}

// Every compact vertex, in breadth-first regions: each block's thread grows
// a breadth-first walk from each vertex of its block of numbers not yet
// reached (block 0 first from the vertex of least rank), claiming every
// vertex it reaches by its bit. Neighbours mostly fall in one region, as in
// one walk; only the regions' borders lie apart. A thread's queue is written
// straight into the order, in chunks handed out in turn, so that no copy of
// it is needed; the unused ends of the last chunks are dropped after.
std::vector<std::uint32_t> FastMatching::breadthFirstRegions(unsigned blocks) const {
    constexpr std::uint64_t kChunk = 1u << 12;
    const auto compact = static_cast<std::uint32_t>(originalOf_.size());
    std::vector<std::uint64_t> reached((std::size_t{compact} + 63) / 64, 0);
    std::vector<std::uint32_t> order((compact / kChunk + blocks + 1) * kChunk, kNone);
    std::atomic<std::uint64_t> chunksTaken{0};
    const auto claim = [&](std::uint32_t v) {
        std::atomic_ref<std::uint64_t> word(reached[v / 64]);
        const std::uint64_t bit = std::uint64_t{1} << (v % 64);
        return (word.load(std::memory_order_relaxed) & bit) == 0 &&
               (word.fetch_or(bit, std::memory_order_relaxed) & bit) == 0;
    };
    const std::uint32_t first = leastRankVertex();
    forEachBlock(blocks, compact, [&](unsigned block, std::uint64_t begin, std::uint64_t end) {
        std::vector<std::uint64_t> chunkStarts;
        std::uint64_t size = 0;
        const auto at = [&](std::uint64_t i) -> std::uint32_t& { return order[chunkStarts[i / kChunk] + i % kChunk]; };
        const auto push = [&](std::uint32_t v) {
            if (size % kChunk == 0) chunkStarts.push_back(chunksTaken.fetch_add(1, std::memory_order_relaxed) * kChunk);
            at(size++) = v;
        };
        const auto growFrom = [&](std::uint32_t s) {
            if (!claim(s)) return;
            std::uint64_t head = size;
            push(s);
            for (; head < size; ++head) {
                if (head + 2 * kAhead < size) prefetch(&offsets_[at(head + 2 * kAhead)]);
                if (head + kAhead < size) prefetch(&targets_[offsets_[at(head + kAhead)]]);
                const std::uint32_t x = at(head);
                for (std::uint32_t i = offsets_[x]; i < offsets_[x + 1]; ++i) {
                    if (claim(targets_[i])) push(targets_[i]);
                }
            }
        };
        if (block == 0) growFrom(first);
        for (auto v = static_cast<std::uint32_t>(begin); v < end; ++v) growFrom(v);
    });
    std::erase(order, kNone);
    return order;
}

namespace {

// The lists are copied into the new order in this many rounds, so that
// only about a share of them is ever held twice.
constexpr unsigned kCopyRounds = 4;

// The offsets of the lists in the new order, in which list k is old list
// order[k].
Array<std::uint32_t> offsetsInOrder(const Array<std::uint32_t>& old, const std::vector<std::uint32_t>& order,
                                    unsigned blocks) {
    const std::uint64_t count = order.size();
    Array<std::uint32_t> offsets(count + 1);
    std::vector<std::uint32_t> blockStart(blocks + 1, 0);
    forEachBlock(blocks, count, [&](unsigned block, std::uint64_t begin, std::uint64_t end) {
        std::uint32_t sum = 0;
        for (std::uint64_t k = begin; k < end; ++k) {
            if (k + kAhead < end) prefetch(&old[order[k + kAhead]]);
            offsets[k + 1] = sum += old[order[k] + 1] - old[order[k]];
        }
        blockStart[block + 1] = sum;
    });
    std::partial_sum(blockStart.begin(), blockStart.end(), blockStart.begin());
    forEachBlock(blocks, count, [&](unsigned block, std::uint64_t begin, std::uint64_t end) {
        for (std::uint64_t k = begin; k < end; ++k) offsets[k + 1] += blockStart[block];
    });
    return offsets;
}

// The lists of the old numbering, in the new one: where they are read from,
// and what each old number becomes.
struct OldLists {
    Array<std::uint32_t>& offsets;
    Array<std::uint32_t>& targets;
    const std::vector<std::uint32_t>& order;  // new -> old
    const std::vector<std::uint32_t>& newOf;  // old -> new
};

// Copies the lists of new numbers [from, to), their entries renumbered.
// Each old list, and each entry's new number, is a miss of its own: they
// are asked for some lists ahead, in stages.
void copyLists(const OldLists& old, const Array<std::uint32_t>& offsets, Array<std::uint32_t>& targets,
               std::uint32_t from, std::uint32_t to, unsigned blocks) {
    forEachBlock(blocks, to - from, [&](unsigned, std::uint64_t begin, std::uint64_t end) {
        const std::uint64_t last = from + end;
        for (std::uint64_t k = from + begin; k < last; ++k) {
            if (k + 3 * kAhead < last) prefetch(&old.offsets[old.order[k + 3 * kAhead]]);
            if (k + 2 * kAhead < last) prefetch(&old.targets[old.offsets[old.order[k + 2 * kAhead]]]);
            if (k + kAhead < last) {
                const std::uint32_t ahead = old.order[k + kAhead];
                for (std::uint32_t i = old.offsets[ahead]; i < old.offsets[ahead + 1]; ++i) {
                    prefetch(&old.newOf[old.targets[i]]);
                }
            }
            const std::uint32_t o = old.order[k];
            std::uint32_t at = offsets[k];
            for (std::uint32_t i = old.offsets[o]; i < old.offsets[o + 1]; ++i) targets[at++] = old.newOf[old.targets[i]];
        }
    });
}

// Moves the old lists not yet copied (of those numbered `copied` or more
// anew) to the front of the old array, in their order, and gives the rest
// of it back: each block of old numbers first closes up its own lists at
// the start of its own stretch, on its own thread; then the stretches are
// joined, in order, on this one.
void closeUpUncopied(const OldLists& old, std::uint32_t copied, unsigned blocks) {
    const std::uint64_t count = old.newOf.size();
    std::vector<std::uint64_t> from(blocks + 1), to(blocks + 1, 0);
    forEachBlock(blocks, count, [&](unsigned block, std::uint64_t begin, std::uint64_t end) {
        from[block] = old.offsets[begin];
        std::uint64_t kept = 0;
        for (std::uint64_t v = begin; v < end; ++v) {
            if (old.newOf[v] >= copied) kept += old.offsets[v + 1] - old.offsets[v];
        }
        to[block + 1] = kept;
    });
    from[blocks] = old.offsets[count];
    std::partial_sum(to.begin(), to.end(), to.begin());
    forEachBlock(blocks, count, [&](unsigned block, std::uint64_t begin, std::uint64_t end) {
        std::uint64_t write = from[block];
        for (std::uint64_t v = begin; v < end; ++v) {
            const std::uint32_t listBegin = old.offsets[v];
            const std::uint64_t listEnd = v + 1 < end ? old.offsets[v + 1] : from[block + 1];
            old.offsets[v] = static_cast<std::uint32_t>(to[block] + (write - from[block]));
            if (old.newOf[v] < copied) continue;
            for (std::uint64_t i = listBegin; i < listEnd; ++i) old.targets[write++] = old.targets[i];
        }
    });
    for (unsigned block = 1; block < blocks; ++block) {
        std::memmove(old.targets.data() + to[block], old.targets.data() + from[block],
                     (to[block + 1] - to[block]) * sizeof(std::uint32_t));
    }
    old.offsets[count] = static_cast<std::uint32_t>(to[blocks]);
    old.targets.shrink(to[blocks]);
}

// The lists in the new order, copied in rounds of about equal entries;
// between rounds the old lists still to copy are closed up, so that the old
// array shrinks as the new one fills. The old lists are garbage afterwards.
Array<std::uint32_t> listsInOrder(const OldLists& old, const Array<std::uint32_t>& offsets, unsigned blocks) {
    const std::uint64_t count = old.order.size();
    Array<std::uint32_t> targets(old.targets.size());
    std::uint32_t copied = 0;
    for (unsigned round = 1; round <= kCopyRounds; ++round) {
        const std::uint64_t share = offsets[count] / kCopyRounds * round;
        const auto upTo = round == kCopyRounds
                              ? static_cast<std::uint32_t>(count)
                              : static_cast<std::uint32_t>(
                                    std::lower_bound(offsets.begin(), offsets.begin() + count, share) - offsets.begin());
        copyLists(old, offsets, targets, copied, upTo, blocks);
        copied = upTo;
        if (round < kCopyRounds) closeUpUncopied(old, copied, blocks);
    }
    return targets;
}

}  // namespace

// The numbers of a file often say nothing of where a vertex lies: a mesh or
// a road map with shuffled numbers sends every step of the start and of the
// searches to a random place in memory. Numbered in breadth-first order
// (Cuthill-McKee without its degree sort), neighbours mostly lie near one
// another; on such graphs the run is several times faster, and Karp-Sipser,
// taking free vertices in number order, leaves fewer of them free. On one
// thread the order is one walk's; on more, breadth-first regions.
//
// Until the run ends, only the count of the new numbering's originals is
// held: each original comes back from the sorted ones and its new number.
void FastMatching::orderByBreadth(unsigned threads, std::uint32_t leastPerThread) {
    const auto compact = static_cast<std::uint32_t>(originalOf_.size());
    const unsigned blocks = threadsFor(threads, compact, leastPerThread);
    const std::vector<std::uint32_t> order = blocks == 1 ? breadthFirstOrder() : breadthFirstRegions(blocks);  // new -> old
    std::vector<std::uint32_t> newOf(compact);
    forEachBlock(blocks, compact, [&](unsigned, std::uint64_t begin, std::uint64_t end) {
        for (std::uint64_t k = begin; k < end; ++k) newOf[order[k]] = static_cast<std::uint32_t>(k);
    });
    Array<std::uint32_t> offsets = offsetsInOrder(offsets_, order, blocks);
    targets_ = listsInOrder({offsets_, targets_, order, newOf}, offsets, blocks);
    offsets_ = std::move(offsets);
    sortedOriginal_ = std::exchange(originalOf_, CompactNumbers(compact));
    compactOfSorted_ = std::move(newOf);
}

// The original number of each compact vertex, after a run that numbered
// them anew.
void FastMatching::restoreOriginals() {
    const auto compact = static_cast<std::uint32_t>(compactOfSorted_.size());
    std::vector<std::uint32_t> originals(compact);
    forEachBlock(threadsFor(threads_, compact, leastPerThread_), compact,
                 [&](unsigned, std::uint64_t begin, std::uint64_t end) {
                     for (std::uint64_t p = begin; p < end; ++p) originals[compactOfSorted_[p]] = sortedOriginal_[p];
                 });
    originalOf_ = CompactNumbers(std::move(originals));
}

void FastMatching::run(const FastOptions& options, std::span<const Edge> start, KeepGoing keepGoing) {
    keepGoing_ = std::move(keepGoing);
    stopped_ = buildStopped_;
    complete_ = false;
    matchedCount_ = 0;
    freeRemoved_ = 0;
    if (buildStopped_) return;
    const bool renumber = sortedOriginal_.empty() && worthOrderingByBreadth(options.breadthOrder);
    threads_ = std::max(options.threads, 1u);
    leastPerThread_ = options.leastPerThread;
    if (renumber && askToGoOn(0, start.size())) {
        orderByBreadth(threads_, leastPerThread_);
        matchAll(options, start);
        restoreOriginals();
        return;
    }
    matchAll(options, start);
}

void FastMatching::matchAll(const FastOptions& options, std::span<const Edge> start) {
    stats_ = FastStats{};
    stats_.breadthOrdered = !sortedOriginal_.empty();
    visitOrder_ = options.visitOrder;
    barrier_.clear();
    vertices_.assign(originalOf_.size(), VertexState{kNone, 0});
    matchStart(start);
    if (options.karpSipserStart && !stopped_) {
        const double meanDegree = static_cast<double>(targets_.size()) / std::max<double>(1.0, originalOf_.size());
        if (options.greedyDegree > 0 && meanDegree >= options.greedyDegree) greedyStart();
        karpSipser(std::max(options.threads, 1u), options.leastPerThread);
    }
    setAsideIsolated();
    stats_.startMatched = matchedCount_ - start.size();
    if (stopped_) return;
    Search search(*this);
    if (!searchAndPass(options, search) && !stopped_) finishWithPhases();
    complete_ = !stopped_;
}

// Vertices without an edge, where the compact numbers are all numbers, are
// free for good, as Hungarian trees of one vertex.
void FastMatching::setAsideIsolated() {
    for (std::uint32_t c = 0; c < originalOf_.size(); ++c) {
        if (offsets_[c] != offsets_[c + 1]) continue;
        vertices_[c].state = kRemoved;
        ++freeRemoved_;
    }
}

bool FastMatching::askToGoOn(std::uint64_t phase, std::uint64_t matched) {
    if (!keepGoing_) return true;
    const std::uint64_t freeLeft = originalOf_.size() - 2 * matched - freeRemoved_;
    stopped_ = !keepGoing_(FastProgress{phase, matched, freeLeft});
    return !stopped_;
}

// The ends of a matched edge are no loop's, so both have compact numbers.
void FastMatching::matchStart(std::span<const Edge> start) {
    for (auto [u, v] : start) match(compactOf(u), compactOf(v));
}

void FastMatching::match(std::uint32_t u, std::uint32_t v) {
    vertices_[u].mate = v;
    vertices_[v].mate = u;
    ++matchedCount_;
}

// Where vertices have many neighbours, most of a free vertex's first few
// neighbours are free too: matching each free vertex to its first free
// neighbour (from a place in its list that the input's order does not set)
// costs a few edges a vertex, where Karp-Sipser's degrees cost every edge.
void FastMatching::greedyStart() {
    const auto compact = static_cast<std::uint32_t>(originalOf_.size());
    const VisitPermutation order(compact);
    std::uint64_t at = 0;
    for (std::uint32_t v = order.next(at); v < compact; v = order.next(at)) {
        const std::uint32_t begin = offsets_[v];
        const std::uint32_t degree = offsets_[v + 1] - begin;
        if (vertices_[v].mate != kNone || degree == 0) continue;
        const std::uint32_t first = tieRank(v) % degree;
        for (std::uint32_t k = 0; k < degree; ++k) {
            const std::uint32_t w = targets_[begin + (first + k < degree ? first + k : first + k - degree)];
            if (vertices_[w].mate == kNone) {
                match(v, w);
                ++stats_.greedyMatched;
                break;
            }
        }
    }
}

// Karp-Sipser (see KarpSipser.h), the hubs first unless taken by number.
void FastMatching::karpSipser(unsigned threads, std::uint32_t leastPerThread) {
    const bool numbered = visitOrder_ == VisitOrder::Numbered;
    const std::vector<std::uint32_t> hubs = numbered ? std::vector<std::uint32_t>{} : hubsFirst();
    const StartGraph graph{originalOf_.size(), offsets_.data(), targets_.data(), vertices_.data()};
    std::function<bool()> keepGoing;
    if (keepGoing_) keepGoing = [this] { return askToGoOn(0, matchedCount_); };
    matchedCount_ += kelpor::karpSipser(graph, hubs, numbered ? StartTies::Listed : StartTies::Ranked, threads,
                                        leastPerThread, keepGoing);
}

// Vertices of many times the mean degree, most neighbours first (ties by
// rank): Karp-Sipser takes them before all others. A dense core's vertices
// are then matched while their few outside neighbours, of lower degree, are
// still free, not left to match one another once those are taken.
std::vector<std::uint32_t> FastMatching::hubsFirst() const {
    constexpr std::uint32_t kLeastHubDegree = 8;
    constexpr double kTimesMean = 4;
    const auto compact = static_cast<std::uint32_t>(originalOf_.size());
    const double mean = static_cast<double>(targets_.size()) / std::max<double>(1.0, compact);
    const auto least = std::max<double>(kLeastHubDegree, kTimesMean * mean);
    const auto degree = [&](std::uint32_t v) { return offsets_[v + 1] - offsets_[v]; };
    std::vector<std::uint32_t> hubs;
    for (std::uint32_t c = 0; c < compact; ++c) {
        if (degree(c) >= least) hubs.push_back(c);
    }
    std::sort(hubs.begin(), hubs.end(), [&](std::uint32_t a, std::uint32_t b) {
        return degree(a) != degree(b) ? degree(a) > degree(b) : tieRank(a) < tieRank(b);
    });
    return hubs;
}

// The free vertices the start left, in number order: numbered breadth-first,
// the next root then lies near the last, and its search finds a path near it.
std::vector<std::uint32_t> FastMatching::freeVertices() const {
    std::vector<std::uint32_t> free;
    for (std::uint32_t c = 0; c < vertices_.size(); ++c) {
        if (vertices_[c].mate == kNone && vertices_[c].state != kRemoved) free.push_back(c);
    }
    return free;
}

namespace {

// What the searches and passes have cost, for searchAndPass to choose
// between them. Costs are steps (edges looked at) per free vertex settled:
// matched, or left in a Hungarian tree.
class Pace {
public:
    // trialWork: the work the searches do before a first pass is tried, and
    // the least the free vertices left must look like costing them for a
    // pass to be tried.
    explicit Pace(double trialWork) : trialWork_(trialWork), wait_(trialWork) {}

    // A search of `steps` that settled one free vertex (its tree was
    // Hungarian) or two (it augmented).
    void searchDone(std::uint64_t steps, std::uint32_t settled) {
        // Starting and ending a search costs about as much as this many
        // steps: on a graph of many tiny searches, that is their cost.
        constexpr double kSearchOverhead = 32;
        const double s = static_cast<double>(steps) + kSearchOverhead;
        // The sums cover the last window's worth of steps: both are halved
        // once the steps pass it. Sums, not an average of each search's cost,
        // so that a few searches that cover half the graph weigh what they
        // cost among the many cheap ones.
        searchSteps_ += s;
        searchSettled_ += settled;
        if (searchSteps_ > 2 * trialWork_) {
            searchSteps_ /= 2;
            searchSettled_ /= 2;
        }
        stepsSinceFailedPass_ += s;
    }

    // A pass pays when it settled free vertices at no more than keepFactor
    // times the searches' cost. After one that did not, the searches must
    // spend twice the wait before it, and at least the pass's own steps,
    // before the next: passes that do not pay cost at most what the searches
    // do, plus the first trial.
    void passDone(std::uint64_t steps, std::uint64_t settled, double keepFactor) {
        const double cost = static_cast<double>(steps) / static_cast<double>(std::max<std::uint64_t>(settled, 1));
        passPaid_ = searchSettled_ == 0 || cost <= keepFactor * searchCost();
        if (passPaid_) return;
        wait_ = std::max(2 * wait_, static_cast<double>(steps));
        stepsSinceFailedPass_ = 0;
    }

    // Whether the next step should be a pass rather than a search: after a
    // pass that paid, or once the searches have waited and the free vertices
    // left would cost them more than the trial's work.
    bool passDue(std::uint64_t freeLeft) const {
        if (searchSettled_ == 0 || passPaid_) return passPaid_;
        return stepsSinceFailedPass_ >= wait_ && static_cast<double>(freeLeft) * searchCost() > trialWork_;
    }

    // A meeting search (one from every free vertex at once, to the first
    // path where two trees meet) of `steps` that settled `settled`.
    void meetingDone(std::uint64_t steps, std::uint64_t settled) {
        const double cost = static_cast<double>(steps + settled) / static_cast<double>(std::max<std::uint64_t>(settled, 1));
        lastMeetingCost_ = latest(lastMeetingCost_, cost);
        stepsSinceFailedPass_ += static_cast<double>(steps);
    }

    // Whether the next search should be a meeting search. Its trees start
    // from every free vertex left, so it costs at least their number: it is
    // tried once that is less than a search from one free vertex has been
    // costing, and kept while it costs no more per free vertex settled. A
    // search from one vertex must find one of the few free vertices left, in
    // a tree as large as the graph holds per free vertex; in a meeting
    // search, all trees grow at once and the first two to meet end it, long
    // before, where the graph expands as random graphs do. In a mesh the
    // trees meet later as the free vertices thin out: the meetings' cost of
    // late, not of the whole run, hands back to searches from one. Their
    // steps count as the searches' towards trying a pass.
    bool meetingDue(std::uint64_t freeLeft) const {
        if (searchSettled_ == 0 || static_cast<double>(freeLeft) > searchCost()) return false;
        return lastMeetingCost_ == 0 || lastMeetingCost_ <= searchCost();
    }

private:
    double searchCost() const { return searchSteps_ / searchSettled_; }

    // A cost of late: the last ones weigh most, the first sets it.
    static double latest(double before, double cost) { return before == 0 ? cost : (3 * before + cost) / 4; }

    double trialWork_;
    double wait_;
    double searchSteps_ = 0;
    double searchSettled_ = 0;
    bool passPaid_ = false;
    double stepsSinceFailedPass_ = 0;
    double lastMeetingCost_ = 0;  // steps per free vertex settled of meeting searches, of late
};

// How many free vertices not yet settled each connected component holds,
// once counted. No augmenting path joins two components, so one alone in
// its component stays free in every maximum matching of the graph.
class FreeComponents {
public:
    bool counted() const { return counted_; }

    // `components[k]` is the component of free vertex free[k].
    void count(const std::vector<std::uint32_t>& free, const std::vector<std::uint32_t>& components) {
        counted_ = true;
        for (std::size_t k = 0; k < free.size(); ++k) componentOf_.emplace(free[k], components[k]);
        recount(free);
    }

    // Counts anew from the free vertices left (after a pass).
    void recount(const std::vector<std::uint32_t>& free) {
        if (!counted_) return;
        freeIn_.clear();
        for (std::uint32_t v : free) ++freeIn_[componentOf_.at(v)];
    }

    bool alone(std::uint32_t v) const { return counted_ && freeIn_.at(componentOf_.at(v)) == 1; }
    // Whether v's component holds a few other free vertices.
    bool fewOthers(std::uint32_t v) const {
        constexpr std::uint32_t kFew = 4;
        if (!counted_) return false;
        const std::uint32_t free = freeIn_.at(componentOf_.at(v));
        return free > 1 && free <= kFew;
    }

    // v, and its path's other end, if any, are settled: `settled` of them.
    void settle(std::uint32_t v, std::uint32_t settled) {
        if (counted_) freeIn_.at(componentOf_.at(v)) -= settled;
    }

private:
    bool counted_ = false;
    std::unordered_map<std::uint32_t, std::uint32_t> componentOf_;  // per free vertex
    std::unordered_map<std::uint32_t, std::uint32_t> freeIn_;       // per component
};

}  // namespace

// Searches and passes in turn, each while it pays (Pace). Returns true when
// no free vertex is left outside a Hungarian tree; false when both stages
// spent their budgets (or the run was stopped) and the phases must finish.
//
// The bound: each stage's budget is c (n + m)(1 + sqrt(n)) steps, checked
// before every search and pass, and one search or pass costs O(n + m), so
// the searches and passes cost O((n + m) sqrt(n)) in all. The phases then
// start from whatever matching they left; Micali-Vazirani phases from any
// matching number O(sqrt(n)) (Hopcroft and Karp's argument: each phase
// lengthens the shortest augmenting path, and once it is longer than
// sqrt(n), fewer than sqrt(n) paths remain, each found by one phase), each
// O(n + m). The run is O(m sqrt(n)): every compact vertex has an edge, so
// n <= 2m.
bool FastMatching::searchAndPass(const FastOptions& options, Search& search) {
    const auto compact = static_cast<double>(originalOf_.size());
    const double graphSize = compact + static_cast<double>(targets_.size()) / 2;
    const double scale = graphSize * (1.0 + std::sqrt(compact));
    const double searchBudget = options.budgetFactor * scale;
    const double passBudget = options.passBudgetFactor * scale;
    std::vector<std::uint32_t> roots = freeVertices();
    std::uint64_t freeLeft = roots.size();
    const auto settled = [&](std::uint32_t r) { return isSettled(r); };
    Pace pace(options.passSwitchFactor * graphSize);
    FreeComponents components;
    // The components are found on these threads: their cost, in time, is
    // the graph's divided by their number.
    const unsigned countingThreads = threadsFor(options.threads, originalOf_.size(), options.leastPerThread);
    std::size_t next = 0;
    // A component may hold, beside a few other free vertices, one that no
    // maximum matching covers, whose search grows a Hungarian tree of nearly
    // all of it, where, searched last, it would be alone there and cost
    // nothing. So while a few others are left in its component, a search is
    // given up once it costs deferAfter, and tried again after them, once.
    std::unordered_set<std::uint32_t> deferred;
    const auto deferAfter = static_cast<std::uint64_t>(graphSize / 8);
    // Keeps in `roots` only the free vertices not settled, from the next
    // on, leaving those alone in their components free for good.
    const auto keepUnsettled = [&] {
        roots.erase(roots.begin(), roots.begin() + static_cast<std::ptrdiff_t>(next));
        std::erase_if(roots, settled);
        next = 0;
        std::erase_if(roots, [&](std::uint32_t r) {
            if (!components.alone(r)) return false;
            leaveFree(r);
            components.settle(r, 1);
            --freeLeft;
            return true;
        });
    };
    for (;;) {
        while (next < roots.size() && settled(roots[next])) ++next;
        if (next == roots.size()) return true;
        const bool canSearch = static_cast<double>(stats_.searchSteps) < searchBudget;
        const bool canPass = static_cast<double>(stats_.passSteps) < passBudget;
        if (!(canSearch || canPass) || !askToGoOn(0, matchedCount_)) return false;
        if (!components.counted() &&
            static_cast<double>(stats_.searchSteps + stats_.passSteps) >=
                options.componentsAfter * graphSize / countingThreads) {
            keepUnsettled();
            components.count(roots, search.componentsOf(roots, countingThreads));
            keepUnsettled();
            continue;
        }
        if (canSearch && !(canPass && pace.passDue(freeLeft))) {
            if (pace.meetingDue(freeLeft)) {
                keepUnsettled();
                if (roots.empty()) continue;
                const std::uint64_t settledBefore = freeLeft;
                const std::uint64_t steps = searchFromAll(search, roots);
                freeLeft = roots.size();
                components.recount(roots);
                pace.meetingDone(steps, settledBefore - freeLeft);
                continue;
            }
            const std::uint32_t r = roots[next++];
            if (components.alone(r)) {
                leaveFree(r);
                components.settle(r, 1);
                freeLeft -= 1;
                continue;
            }
            const std::uint64_t before = stats_.searchSteps;
            ++stats_.searches;
            const bool mayDefer = components.fewOthers(r) && !deferred.contains(r);
            const Search::Grown grown = search.grow(r, mayDefer ? deferAfter : Search::kNoLimit);
            if (grown == Search::Grown::GaveUp) {
                deferred.insert(r);
                roots.push_back(r);
                continue;
            }
            if (grown == Search::Grown::Path) {
                ++matchedCount_;
                ++stats_.augmentations;
                freeLeft -= 2;
                components.settle(r, 2);
                pace.searchDone(stats_.searchSteps - before, 2);
            } else {
                search.removeTree(barrier_);
                freeLeft -= 1;
                ++freeRemoved_;
                components.settle(r, 1);
                pace.searchDone(stats_.searchSteps - before, 1);
            }
            continue;
        }
        keepUnsettled();
        if (roots.empty()) return true;
        const std::uint64_t before = stats_.passSteps;
        ++stats_.passes;
        takeForest(search.growForest(roots, barrier_), roots);
        components.recount(roots);
        pace.passDone(stats_.passSteps - before, freeLeft - roots.size(), options.passKeepFactor);
        freeLeft = roots.size();
    }
}

// Matched or in a Hungarian tree: no search starts from it again.
bool FastMatching::isSettled(std::uint32_t v) const {
    return vertices_[v].mate != kNone || vertices_[v].state == kRemoved;
}

// After a forest grown from `roots`, which flipped `flipped` paths: the
// counts, and in `roots` only the free vertices it did not settle.
void FastMatching::takeForest(std::uint64_t flipped, std::vector<std::uint32_t>& roots) {
    matchedCount_ += flipped;
    stats_.augmentations += flipped;
    std::erase_if(roots, [&](std::uint32_t r) { return isSettled(r); });
    freeRemoved_ = originalOf_.size() - 2 * matchedCount_ - roots.size();
}

// A meeting search from `roots`, all the free vertices left; returns its
// steps, and leaves in `roots` the free vertices it did not settle.
std::uint64_t FastMatching::searchFromAll(Search& search, std::vector<std::uint32_t>& roots) {
    const std::uint64_t before = stats_.searchSteps;
    ++stats_.searches;
    ++stats_.meetingSearches;
    takeForest(search.growForest(roots, barrier_, &stats_.searchSteps), roots);
    return stats_.searchSteps - before;
}

// A free vertex alone in its component leaves the graph as a Hungarian tree
// of one vertex would: no later search can reach it.
void FastMatching::leaveFree(std::uint32_t v) {
    vertices_[v].state = kRemoved;
    ++freeRemoved_;
    ++stats_.aloneLeftFree;
}

// Micali-Vazirani phases on what the searches and passes left: the vertices
// of no Hungarian tree, with the matching reached. Their last phase's odd
// vertices complete the barrier.
void FastMatching::finishWithPhases() {
    const std::uint32_t compact = static_cast<std::uint32_t>(originalOf_.size());
    std::vector<std::uint32_t> kept;
    std::vector<std::uint32_t> keptIndex(compact, kNone);
    for (std::uint32_t c = 0; c < compact; ++c) {
        if (vertices_[c].state == kRemoved) continue;
        keptIndex[c] = static_cast<std::uint32_t>(kept.size());
        kept.push_back(c);
    }
    std::vector<std::uint32_t, ZeroedAllocator<std::uint32_t>> ends;
    for (std::uint32_t c : kept) {
        for (std::uint32_t i = offsets_[c]; i < offsets_[c + 1]; ++i) {
            const std::uint32_t w = targets_[i];
            if (w > c && keptIndex[w] != kNone) {
                ends.push_back(keptIndex[c] + 1);
                ends.push_back(keptIndex[w] + 1);
            }
        }
    }
    if (kept.empty()) return;
    struct Owned {
        GraphData* graph;
        ~Owned() { freeGraph(graph); }
    } owned{buildGraph(static_cast<std::uint32_t>(kept.size()), ends.data(),
                       static_cast<std::uint32_t>(ends.size() / 2))};
    ends = {};
    GraphData* graph = owned.graph;
    for (std::uint32_t k = 0; k < kept.size(); ++k) {
        const std::uint32_t mate = vertices_[kept[k]].mate;
        if (mate == kNone) continue;
        for (HalfEdge* h = graph->vertices[k].edges; h != nullptr; h = h->next) {
            if (static_cast<std::uint32_t>(h->target) == keptIndex[mate]) {
                h->matched = 1;
                h->twin->matched = 1;
                break;
            }
        }
    }
    MatchingEngine engine;
    MatchingEngine::PhaseHook keepGoing;
    if (keepGoing_) {
        const std::uint64_t matchedBefore = matchedCount_;
        keepGoing = [&](const RunStats& done) { return askToGoOn(done.phases + 1, matchedBefore + done.augmentations); };
    }
    engine.computeMaximumMatching(graph, keepGoing);
    const RunStats& phases = engine.lastRunStats();
    for (std::uint32_t c : kept) vertices_[c].mate = kNone;
    matchedCount_ = 0;
    for (std::uint32_t c = 0; c < compact; ++c) matchedCount_ += vertices_[c].mate != kNone;
    matchedCount_ /= 2;
    for (auto [u, v] : kelpor::matchedEdges(graph)) match(kept[u], kept[v]);
    if (!stopped_) {
        for (std::uint32_t v : barrierVertices(graph)) barrier_.push_back(kept[v]);
    }
    stats_.phases = phases.phases;
    stats_.phaseBlooms = phases.blooms;
    stats_.augmentations += phases.augmentations;
}

std::uint32_t FastMatching::mate(std::uint32_t v) const {
    const std::uint32_t c = compactOf(v);
    if (c == kNone || vertices_.empty() || vertices_[c].mate == kNone) return kNone;
    return originalOf_[vertices_[c].mate];
}

// Compact numbers follow the original ones unless numbered breadth-first.
std::vector<FastMatching::Edge> FastMatching::matchedEdges() const {
    if (!sortedOriginal_.empty()) return matchedEdgesBySortedOriginals();
    std::vector<Edge> edges;
    edges.reserve(matchedCount_);
    for (std::uint32_t c = 0; c < vertices_.size(); ++c) {
        if (vertices_[c].mate == kNone || vertices_[c].mate < c) continue;
        edges.emplace_back(originalOf_[c], originalOf_[vertices_[c].mate]);
    }
    return edges;
}

// Each matched edge at its lesser end, in the order of the original
// numbers: sorted with no sort. On several threads each block of them
// counts its edges first, then writes them where the counts say.
std::vector<FastMatching::Edge> FastMatching::matchedEdgesBySortedOriginals() const {
    const auto compact = static_cast<std::uint32_t>(compactOfSorted_.size());
    const auto edgeAt = [&](std::uint64_t p, Edge& edge) {
        if (p + 2 * kAhead < compact) prefetch(&vertices_[compactOfSorted_[p + 2 * kAhead]]);
        if (p + kAhead < compact) {
            const std::uint32_t ahead = vertices_[compactOfSorted_[p + kAhead]].mate;
            if (ahead != kNone && originalOf_.whereKept(ahead) != nullptr) prefetch(originalOf_.whereKept(ahead));
        }
        const std::uint32_t mate = vertices_[compactOfSorted_[p]].mate;
        if (mate == kNone) return false;
        edge = {sortedOriginal_[static_cast<std::uint32_t>(p)], originalOf_[mate]};
        return edge.first < edge.second;
    };
    const unsigned blocks = threadsFor(threads_, compact, leastPerThread_);
    std::vector<Edge> edges;
    Edge edge;
    if (blocks == 1) {
        edges.reserve(matchedCount_);
        for (std::uint64_t p = 0; p < compact; ++p) {
            if (edgeAt(p, edge)) edges.push_back(edge);
        }
        return edges;
    }
    std::vector<std::uint64_t> start(blocks + 1, 0);
    forEachBlock(blocks, compact, [&](unsigned block, std::uint64_t begin, std::uint64_t end) {
        Edge found;
        for (std::uint64_t p = begin; p < end; ++p) start[block + 1] += edgeAt(p, found) ? 1 : 0;
    });
    std::partial_sum(start.begin(), start.end(), start.begin());
    edges.resize(start[blocks]);
    forEachBlock(blocks, compact, [&](unsigned block, std::uint64_t begin, std::uint64_t end) {
        std::uint64_t at = start[block];
        Edge found;
        for (std::uint64_t p = begin; p < end; ++p) {
            if (edgeAt(p, found)) edges[at++] = found;
        }
    });
    return edges;
}

std::vector<std::uint32_t> FastMatching::barrier() const {
    std::vector<std::uint32_t> vertices;
    vertices.reserve(barrier_.size());
    for (std::uint32_t c : barrier_) vertices.push_back(originalOf_[c]);
    std::sort(vertices.begin(), vertices.end());
    return vertices;
}

}  // namespace kelpor

