#include "engine/FastMatching.h"

#include <algorithm>
#include <cmath>

#include "engine/Engine.h"
#include "graph/Storage.h"

namespace kelpor {
namespace {

constexpr std::uint32_t kRemoved = 0xFFFFFFFFu;

}  // namespace

// One alternating tree at a time (Edmonds; blossoms as union-find sets, after
// Gabow 1976). Labels: an even vertex reached through its matched edge from
// inner t carries the vertex label `first` = the even vertex t was reached
// from; an inner vertex made even by the blossom of edge (x, y), x on its
// side, carries the edge label (first, second) = (x, y); the root carries
// none. The even path P(v) from v to the root is then
//   vertex label s: v, mate(v), P(s);
//   edge label (x, y): v, mate(v), ..., x (the tree path read downwards), y, P(y),
// which is all that augmenting needs.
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
        : g_(owner),
          first_(owner.originalOf_.size()),
          second_(owner.originalOf_.size()),
          parent_(owner.originalOf_.size()),
          base_(owner.originalOf_.size()),
          mark_(owner.originalOf_.size(), 0) {}

    // Grows the tree of free vertex r until an augmenting path is found and
    // flipped (true) or the tree is Hungarian (false).
    bool grow(std::uint32_t r) {
        even_ = 2 * ++searchCount_;
        queue_.clear();
        tree_.clear();
        labelEven(r, kNone);
        for (std::size_t head = 0; head < queue_.size(); ++head) {
            if (scanEvenVertex(queue_[head])) return true;
        }
        return false;
    }

    // After a failed grow: the tree's vertices leave the graph, its inner
    // ones join the barrier.
    void removeTree(std::vector<std::uint32_t>& barrier) {
        for (std::uint32_t v : tree_) {
            if (g_.vertices_[v].state == even_ + 1) barrier.push_back(v);
            g_.vertices_[v].state = kRemoved;
        }
    }

    // Grows the forest of the free vertices `roots`, which must be all the
    // free vertices left, and returns how many augmenting paths it flipped.
    // The trees proved Hungarian leave the graph, their inner vertices join
    // the barrier; with no path found, that is every tree.
    std::uint64_t growForest(const std::vector<std::uint32_t>& roots, std::vector<std::uint32_t>& barrier) {
        if (treeOf_.empty()) {
            treeOf_.resize(first_.size());
            treeFate_.resize(first_.size());
        }
        even_ = 2 * ++searchCount_;
        queue_.clear();
        tree_.clear();
        for (std::uint32_t r : roots) {
            labelEven(r, kNone);
            treeOf_[r] = r;
            treeFate_[r] = kAlone;
        }
        std::uint64_t found = 0;
        for (std::size_t head = 0; head < queue_.size(); ++head) {
            const std::uint32_t x = queue_[head];
            if (treeFate_[treeOf_[x]] != kJoined && scanForestVertex(x)) ++found;
        }
        removeHungarianTrees(found == 0, barrier);
        return found;
    }

private:
    enum TreeFate : std::uint8_t { kAlone, kMet, kJoined };

    // A free vertex's neighbour is labelled in the same pass (all free
    // vertices are roots), so an unlabelled neighbour is matched, and its
    // mate is unlabelled too.
    bool scanForestVertex(std::uint32_t x) {
        const std::uint32_t* t = g_.targets_.data();
        const std::uint32_t end = g_.offsets_[x + 1];
        const std::uint32_t tx = treeOf_[x];
        g_.stats_.passSteps += end - g_.offsets_[x];
        for (std::uint32_t i = g_.offsets_[x]; i < end; ++i) {
            const std::uint32_t y = t[i];
            const std::uint32_t state = g_.vertices_[y].state;
            if (state == kRemoved) continue;
            if (state < even_) {
                const std::uint32_t z = g_.vertices_[y].mate;
                labelOdd(y, x);
                labelEven(z, x);
                treeOf_[y] = tx;
                treeOf_[z] = tx;
                continue;
            }
            const std::uint32_t ty = treeOf_[y];
            if (ty == tx) {
                if (state == even_) {
                    const std::uint32_t bx = baseOf(x);
                    const std::uint32_t by = baseOf(y);
                    if (bx != by) shrinkBlossom(x, y, bx, by);
                }
                continue;
            }
            if (state == even_ && treeFate_[ty] != kJoined) {
                rematch(x, y);
                rematch(y, x);
                treeFate_[tx] = kJoined;
                treeFate_[ty] = kJoined;
                return true;
            }
            treeFate_[tx] = kMet;
        }
        return false;
    }

    void removeHungarianTrees(bool everyTree, std::vector<std::uint32_t>& barrier) {
        for (std::uint32_t v : tree_) {
            if (!everyTree && treeFate_[treeOf_[v]] != kAlone) continue;
            if (g_.vertices_[v].state == even_ + 1) barrier.push_back(v);
            g_.vertices_[v].state = kRemoved;
        }
    }

    bool scanEvenVertex(std::uint32_t x) {
        const std::uint32_t* t = g_.targets_.data();
        const std::uint32_t end = g_.offsets_[x + 1];
        g_.stats_.searchSteps += end - g_.offsets_[x];
        for (std::uint32_t i = g_.offsets_[x]; i < end; ++i) {
            const std::uint32_t y = t[i];
            const std::uint32_t state = g_.vertices_[y].state;
            if (state == even_ + 1 || state == kRemoved) continue;
            if (state == even_) {
                const std::uint32_t bx = baseOf(x);
                const std::uint32_t by = baseOf(y);
                if (bx != by) shrinkBlossom(x, y, bx, by);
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
        first_[v] = label;
        second_[v] = kNone;
        parent_[v] = v;
        base_[v] = v;
        tree_.push_back(v);
        queue_.push_back(v);
    }

    void labelOdd(std::uint32_t v, std::uint32_t from) {
        g_.vertices_[v].state = even_ + 1;
        first_[v] = from;
        parent_[v] = v;
        base_[v] = v;
        tree_.push_back(v);
    }

    std::uint32_t root(std::uint32_t v) {
        while (parent_[v] != v) {
            parent_[v] = parent_[parent_[v]];
            v = parent_[v];
        }
        return v;
    }
    std::uint32_t baseOf(std::uint32_t v) { return base_[root(v)]; }

    // The base next above even base b, or none at the root. b's mate is
    // inner and in no blossom, so its label is still the vertex it came from.
    std::uint32_t baseAbove(std::uint32_t b) {
        const std::uint32_t t = g_.vertices_[b].mate;
        return t == kNone ? kNone : baseOf(first_[t]);
    }

    // Steps up from both bases in turn, so the cost follows the blossom, not
    // the depth of the tree.
    std::uint32_t commonBase(std::uint32_t a, std::uint32_t b) {
        if (++stamp_ == 0) {
            std::fill(mark_.begin(), mark_.end(), 0);
            stamp_ = 1;
        }
        for (;;) {
            if (a != kNone) {
                if (mark_[a] == stamp_) return a;
                mark_[a] = stamp_;
                a = baseAbove(a);
            }
            std::swap(a, b);
        }
    }

    void shrinkBlossom(std::uint32_t x, std::uint32_t y, std::uint32_t bx, std::uint32_t by) {
        ++g_.stats_.blossoms;
        const std::uint32_t top = commonBase(bx, by);
        shrinkSide(top, bx, x, y);
        shrinkSide(top, by, y, x);
    }

    // The inner vertices from base b up to `top` become even with the edge
    // label (x, y); every set on the way joins top's, whose base stays top.
    void shrinkSide(std::uint32_t top, std::uint32_t b, std::uint32_t x, std::uint32_t y) {
        const std::uint32_t topRoot = root(top);
        while (b != top) {
            const std::uint32_t t = g_.vertices_[b].mate;
            const std::uint32_t above = first_[t];
            g_.vertices_[t].state = even_;
            first_[t] = x;
            second_[t] = y;
            queue_.push_back(t);
            parent_[root(b)] = topRoot;
            parent_[t] = topRoot;
            b = baseOf(above);
        }
    }

    // Matches x to the free vertex y and flips P(x).
    void augment(std::uint32_t x, std::uint32_t y) {
        g_.vertices_[y].mate = x;
        rematch(x, y);
    }

    // Matches x to y and flips P(x) (Gabow's rematch, with an explicit
    // stack: the two halves of an edge label are disjoint, so their order
    // does not matter).
    void rematch(std::uint32_t x, std::uint32_t y) {
        stack_.clear();
        stack_.emplace_back(x, y);
        while (!stack_.empty()) {
            const auto [v, w] = stack_.back();
            stack_.pop_back();
            const std::uint32_t t = g_.vertices_[v].mate;
            g_.vertices_[v].mate = w;
            // The root, or the joint where an edge label's path meets the
            // part already flipped.
            if (t == kNone || g_.vertices_[t].mate != v) continue;
            if (second_[v] == kNone) {
                g_.vertices_[t].mate = first_[v];
                stack_.emplace_back(first_[v], t);
            } else {
                stack_.emplace_back(first_[v], second_[v]);
                stack_.emplace_back(second_[v], first_[v]);
            }
        }
    }

    FastMatching& g_;
    std::uint32_t even_ = 0;
    std::uint32_t searchCount_ = 0;
    std::uint32_t stamp_ = 0;
    std::vector<std::uint32_t> first_;
    std::vector<std::uint32_t> second_;
    std::vector<std::uint32_t> parent_;  // union-find over the tree's vertices
    std::vector<std::uint32_t> base_;    // per set root
    std::vector<std::uint32_t> mark_;
    std::vector<std::uint32_t> treeOf_;  // per vertex labelled in a pass; only passes allocate it
    std::vector<TreeFate> treeFate_;     // per root of a pass
    std::vector<std::uint32_t> queue_;
    std::vector<std::uint32_t> tree_;    // the vertices labelled, of the search or of the whole pass
    std::vector<std::pair<std::uint32_t, std::uint32_t>> stack_;
};

FastMatching::FastMatching(std::uint32_t vertexCount, const std::uint32_t* ends, std::uint64_t edgeCount)
    : vertexCount_(vertexCount) {
    buildCompactGraph(ends, edgeCount);
}

// The vertices with an edge other than a loop, ascending, and each one's
// degree: by a count per vertex where the numbers are dense, by sorting the
// ends where most numbers have no edge, so that those cost nothing.
std::vector<std::uint32_t> FastMatching::numberVertices(const std::uint32_t* ends, std::uint64_t edgeCount) {
    std::vector<std::uint32_t> degrees;
    if (vertexCount_ / 8 <= edgeCount) {
        std::vector<std::uint32_t> count(vertexCount_, 0);
        for (std::uint64_t k = 0; k < edgeCount; ++k) {
            if (ends[2 * k] == ends[2 * k + 1]) continue;
            ++count[ends[2 * k] - 1];
            ++count[ends[2 * k + 1] - 1];
        }
        for (std::uint32_t v = 0; v < vertexCount_; ++v) {
            if (count[v] == 0) continue;
            originalOf_.push_back(v);
            degrees.push_back(count[v]);
        }
        return degrees;
    }
    std::vector<std::uint32_t> all;
    for (std::uint64_t k = 0; k < edgeCount; ++k) {
        if (ends[2 * k] == ends[2 * k + 1]) continue;
        all.push_back(ends[2 * k] - 1);
        all.push_back(ends[2 * k + 1] - 1);
    }
    std::sort(all.begin(), all.end());
    for (std::size_t i = 0; i < all.size();) {
        std::size_t j = i;
        while (j < all.size() && all[j] == all[i]) ++j;
        originalOf_.push_back(all[i]);
        degrees.push_back(static_cast<std::uint32_t>(j - i));
        i = j;
    }
    return degrees;
}

std::uint32_t FastMatching::compactOf(std::uint32_t v) const {
    const std::vector<std::uint32_t>& sorted = sortedOriginal_.empty() ? originalOf_ : sortedOriginal_;
    const auto at = std::lower_bound(sorted.begin(), sorted.end(), v);
    if (at == sorted.end() || *at != v) return kNone;
    const auto position = static_cast<std::uint32_t>(at - sorted.begin());
    return sortedOriginal_.empty() ? position : compactOfSorted_[position];
}

// Counting sort of the edge ends by owner, then each list without repeats.
void FastMatching::buildCompactGraph(const std::uint32_t* ends, std::uint64_t edgeCount) {
    const std::vector<std::uint32_t> degrees = numberVertices(ends, edgeCount);
    const auto compact = static_cast<std::uint32_t>(originalOf_.size());
    offsets_.assign(std::size_t{compact} + 1, 0);
    std::uint32_t total = 0;
    for (std::uint32_t c = 0; c < compact; ++c) {
        offsets_[c + 1] = total;  // a fill cursor first, the list's end after
        total += degrees[c];
    }
    targets_.resize(total);
    // Where the numbers are dense, an index beats a search per end.
    std::vector<std::uint32_t> index;
    if (vertexCount_ / 8 <= edgeCount) {
        index.assign(vertexCount_, kNone);
        for (std::uint32_t c = 0; c < compact; ++c) index[originalOf_[c]] = c;
    }
    const auto compactEnd = [&](std::uint32_t end) { return index.empty() ? compactOf(end - 1) : index[end - 1]; };
    for (std::uint64_t k = 0; k < edgeCount; ++k) {
        if (ends[2 * k] == ends[2 * k + 1]) continue;
        const std::uint32_t u = compactEnd(ends[2 * k]);
        const std::uint32_t v = compactEnd(ends[2 * k + 1]);
        targets_[offsets_[u + 1]++] = v;
        targets_[offsets_[v + 1]++] = u;
    }
    dropRepeatedNeighbours();
}

void FastMatching::dropRepeatedNeighbours() {
    const std::uint32_t compact = static_cast<std::uint32_t>(originalOf_.size());
    std::vector<std::uint32_t> seenFrom(compact, kNone);
    std::uint32_t kept = 0;
    std::uint32_t start = 0;
    for (std::uint32_t c = 0; c < compact; ++c) {
        const std::uint32_t end = offsets_[c + 1];
        offsets_[c] = kept;
        for (std::uint32_t i = start; i < end; ++i) {
            const std::uint32_t w = targets_[i];
            if (seenFrom[w] == c) continue;
            seenFrom[w] = c;
            targets_[kept++] = w;
        }
        start = end;
    }
    offsets_[compact] = kept;
    if (kept < targets_.size()) {
        targets_.resize(kept);
        if (kept < targets_.capacity() / 4 * 3) targets_.shrink_to_fit();
    }
}

// Breadth-first order pays where the numbering is scattered but the graph
// is not: where the edges of the numbering mostly join far numbers, and a
// breadth-first search from the first vertex reaches its vertices in many
// small layers (a mesh, a map, a chain) rather than a few large ones (a
// random graph, where no numbering brings neighbours together). Small
// graphs fit the caches whatever their numbering.
bool FastMatching::worthOrderingByBreadth(BreadthOrder rule) const {
    const auto compact = static_cast<std::uint32_t>(originalOf_.size());
    if (rule == BreadthOrder::Never || compact < 2) return false;
    if (rule == BreadthOrder::Always) return true;
    constexpr std::uint32_t kLargeGraph = 1u << 16;
    return compact >= kLargeGraph && shareOfNearEdges() < 0.25 && meanLayerSize(kLargeGraph) <= 1024;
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

// Breadth-first from vertex 0, then from the next vertex not reached, until
// `budget` vertices are reached: how many that is per layer.
double FastMatching::meanLayerSize(std::uint32_t budget) const {
    const auto compact = static_cast<std::uint32_t>(originalOf_.size());
    std::vector<std::uint8_t> reached(compact, 0);
    std::vector<std::uint32_t> queue;
    std::uint64_t layers = 0;
    for (std::uint32_t s = 0; s < compact && queue.size() < budget; ++s) {
        if (reached[s]) continue;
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

// The numbers of a file often say nothing of where a vertex lies: a mesh or
// a road map with shuffled numbers sends every step of the start and of the
// searches to a random place in memory. Numbered in breadth-first order
// (Cuthill-McKee without its degree sort), neighbours mostly lie near one
// another; on such graphs the run is several times faster, and Karp-Sipser,
// taking free vertices in number order, leaves fewer of them free.
void FastMatching::orderByBreadth() {
    const auto compact = static_cast<std::uint32_t>(originalOf_.size());
    std::vector<std::uint32_t> order;  // new number -> old
    order.reserve(compact);
    std::vector<std::uint32_t> newOf(compact, kNone);
    for (std::uint32_t s = 0; s < compact; ++s) {
        if (newOf[s] != kNone) continue;
        newOf[s] = static_cast<std::uint32_t>(order.size());
        order.push_back(s);
        for (std::size_t head = order.size() - 1; head < order.size(); ++head) {
            const std::uint32_t x = order[head];
            for (std::uint32_t i = offsets_[x]; i < offsets_[x + 1]; ++i) {
                const std::uint32_t w = targets_[i];
                if (newOf[w] != kNone) continue;
                newOf[w] = static_cast<std::uint32_t>(order.size());
                order.push_back(w);
            }
        }
    }
    std::vector<std::uint32_t> offsets(std::size_t{compact} + 1);
    std::vector<std::uint32_t> targets(targets_.size());
    std::uint32_t at = 0;
    for (std::uint32_t k = 0; k < compact; ++k) {
        offsets[k] = at;
        for (std::uint32_t i = offsets_[order[k]]; i < offsets_[order[k] + 1]; ++i) targets[at++] = newOf[targets_[i]];
    }
    offsets[compact] = at;
    offsets_ = std::move(offsets);
    targets_ = std::move(targets);
    std::vector<std::uint32_t> originals(compact);
    for (std::uint32_t k = 0; k < compact; ++k) originals[k] = originalOf_[order[k]];
    sortedOriginal_ = std::move(originalOf_);
    originalOf_ = std::move(originals);
    compactOfSorted_ = std::move(newOf);
}

void FastMatching::run(const FastOptions& options, std::span<const Edge> start, KeepGoing keepGoing) {
    if (sortedOriginal_.empty() && worthOrderingByBreadth(options.breadthOrder)) orderByBreadth();
    keepGoing_ = std::move(keepGoing);
    stats_ = FastStats{};
    stats_.breadthOrdered = !sortedOriginal_.empty();
    barrier_.clear();
    vertices_.assign(originalOf_.size(), VertexState{kNone, 0});
    matchedCount_ = 0;
    freeRemoved_ = 0;
    stopped_ = false;
    complete_ = false;
    matchStart(start);
    if (options.karpSipserStart) karpSipser();
    stats_.startMatched = matchedCount_ - start.size();
    Search search(*this);
    const bool done = searchFromFreeVertices(options, search) || (!stopped_ && growForests(options, search));
    if (!done && !stopped_) finishWithPhases();
    complete_ = !stopped_;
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

// Karp-Sipser: a vertex with one free neighbour is matched to it (no maximum
// matching is lost by that); when none is left, a free vertex is matched to
// its free neighbour of least free degree, and the rule starts again.
void FastMatching::karpSipser() {
    const std::uint32_t compact = static_cast<std::uint32_t>(originalOf_.size());
    std::vector<std::uint32_t> freeDegree(compact);
    std::vector<std::uint32_t> single;
    for (std::uint32_t c = 0; c < compact; ++c) freeDegree[c] = offsets_[c + 1] - offsets_[c];
    // A free degree counts free neighbours only: take off those a start matched.
    for (std::uint32_t c = 0; c < compact && matchedCount_ != 0; ++c) {
        if (vertices_[c].mate == kNone) continue;
        for (std::uint32_t i = offsets_[c]; i < offsets_[c + 1]; ++i) --freeDegree[targets_[i]];
    }
    for (std::uint32_t c = 0; c < compact; ++c) {
        if (freeDegree[c] == 1 && vertices_[c].mate == kNone) single.push_back(c);
    }
    const auto take = [&](std::uint32_t u, std::uint32_t v) {
        match(u, v);
        for (std::uint32_t end : {u, v}) {
            for (std::uint32_t i = offsets_[end]; i < offsets_[end + 1]; ++i) {
                const std::uint32_t w = targets_[i];
                // Counting matched vertices down too is harmless, and spares a look at the mate.
                if (--freeDegree[w] == 1 && vertices_[w].mate == kNone) single.push_back(w);
            }
        }
    };
    std::uint32_t scan = 0;
    for (;;) {
        while (!single.empty()) {
            const std::uint32_t v = single.back();
            single.pop_back();
            if (vertices_[v].mate != kNone || freeDegree[v] == 0) continue;
            for (std::uint32_t i = offsets_[v];; ++i) {
                if (vertices_[targets_[i]].mate == kNone) {
                    take(v, targets_[i]);
                    break;
                }
            }
        }
        while (scan < compact && (vertices_[scan].mate != kNone || freeDegree[scan] == 0)) ++scan;
        if (scan == compact) return;
        std::uint32_t best = kNone;
        for (std::uint32_t i = offsets_[scan]; i < offsets_[scan + 1]; ++i) {
            const std::uint32_t w = targets_[i];
            if (vertices_[w].mate == kNone && (best == kNone || freeDegree[w] < freeDegree[best])) best = w;
        }
        take(scan, best);
    }
}

// True when every free vertex's search ended; false when the searches
// spent their budget, or when the passes look cheaper: the free vertices
// left times the average search so far would cost more than a few passes,
// each about n + m steps.
bool FastMatching::searchFromFreeVertices(const FastOptions& options, Search& search) {
    const double graphSize = static_cast<double>(originalOf_.size()) + static_cast<double>(targets_.size()) / 2;
    const std::uint32_t compact = static_cast<std::uint32_t>(originalOf_.size());
    std::uint64_t freeLeft = 0;
    for (std::uint32_t c = 0; c < compact; ++c) freeLeft += vertices_[c].mate == kNone;
    const auto worthSearching = [&] {
        const auto steps = static_cast<double>(stats_.searchSteps);
        if (steps > options.budgetFactor * graphSize * (1.0 + std::sqrt(static_cast<double>(stats_.augmentations)))) {
            return false;
        }
        return options.passBudgetFactor <= 0 || stats_.searches == 0 ||
               static_cast<double>(freeLeft) * steps / static_cast<double>(stats_.searches) <=
                   options.passSwitchFactor * graphSize;
    };
    if (options.budgetFactor <= 0) return false;
    for (std::uint32_t r = 0; r < compact; ++r) {
        if (vertices_[r].mate != kNone || vertices_[r].state == kRemoved) continue;
        if (!worthSearching() || !askToGoOn(0, matchedCount_)) return false;
        ++stats_.searches;
        if (search.grow(r)) {
            ++matchedCount_;
            ++stats_.augmentations;
            freeLeft -= 2;
        } else {
            search.removeTree(barrier_);
            freeLeft -= 1;
            ++freeRemoved_;
        }
    }
    return true;
}

// True when the passes left no free vertex outside a Hungarian tree; false
// when they spent their budget and the phases must finish. Every path found
// earns more budget, so passes that keep finding paths go on, but only
// O(sqrt(n)) passes' worth of work.
bool FastMatching::growForests(const FastOptions& options, Search& search) {
    if (options.passBudgetFactor <= 0) return false;
    const double graphSize = static_cast<double>(originalOf_.size()) + static_cast<double>(targets_.size()) / 2;
    std::vector<std::uint32_t> roots;
    for (std::uint32_t c = 0; c < originalOf_.size(); ++c) {
        if (vertices_[c].mate == kNone && vertices_[c].state != kRemoved) roots.push_back(c);
    }
    std::uint64_t found = 0;
    while (!roots.empty()) {
        if (static_cast<double>(stats_.passSteps) >
                options.passBudgetFactor * graphSize * (1.0 + std::sqrt(static_cast<double>(found))) ||
            !askToGoOn(0, matchedCount_)) {
            return false;
        }
        ++stats_.passes;
        const std::uint64_t flipped = search.growForest(roots, barrier_);
        found += flipped;
        matchedCount_ += flipped;
        stats_.augmentations += flipped;
        std::erase_if(roots, [&](std::uint32_t r) { return vertices_[r].mate != kNone || vertices_[r].state == kRemoved; });
        freeRemoved_ = originalOf_.size() - 2 * matchedCount_ - roots.size();
    }
    return true;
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
    RunStats phases;
    MatchingEngine engine;
    if (keepGoing_) {
        const std::uint64_t matchedBefore = matchedCount_;
        engine.runPhasesWhile(
            graph, [&](const RunStats& done) { return askToGoOn(done.phases + 1, matchedBefore + done.augmentations); },
            phases);
    } else {
        engine.computeMaximumMatching(graph);
        phases = engine.lastRunStats();
    }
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

std::vector<FastMatching::Edge> FastMatching::matchedEdges() const {
    std::vector<Edge> edges;
    edges.reserve(matchedCount_);
    for (std::uint32_t c = 0; c < vertices_.size(); ++c) {
        if (vertices_[c].mate == kNone || vertices_[c].mate < c) continue;
        const std::uint32_t u = originalOf_[c];
        const std::uint32_t v = originalOf_[vertices_[c].mate];
        edges.emplace_back(std::min(u, v), std::max(u, v));
    }
    // Compact numbers follow the original ones unless numbered breadth-first.
    if (!sortedOriginal_.empty()) std::sort(edges.begin(), edges.end());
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
