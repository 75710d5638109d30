#include "engine/GallaiEdmonds.h"

#include <numeric>
#include <stdexcept>
#include <string>
#include <utility>

// Why one forest gives the classes. Grow an alternating forest from every
// free vertex at once: a free vertex is even; an even vertex's unlabelled
// neighbour w becomes odd and w's mate even; an edge between two even
// vertices of one tree closes a blossom, which is shrunk into one even
// vertex (its odd members turn even). An edge between two even vertices of
// different trees would close an augmenting path, so with a maximum
// matching the forest stops with every edge of an even vertex leading to an
// odd vertex or into its own blossom.
// - Every even vertex is in D: an even alternating path from its root,
//   through the blossoms, reaches it, and flipping that path frees it.
// - No other vertex is in D: removing the odd vertices S leaves each shrunk
//   blossom as an odd component, one per root plus one per vertex of S, and
//   the unreached vertices, matched among themselves, as even ones. So S is
//   a Tutte-Berge barrier whose bound is the matching's size, and a
//   matching of that size must match every vertex of S into an odd
//   component and leave no vertex of an even component free.
// - So the odd vertices, each the neighbour of its even parent, are N(D) \ D.

namespace kelpor {
namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFFu;

// The neighbours of every vertex in one array, loops left out: a loop
// matches nothing and closes no blossom.
struct Adjacency {
    std::vector<std::uint32_t> start;    // vertex v's neighbours are targets[start[v] .. start[v + 1])
    std::vector<std::uint32_t> targets;  // 2m < 2^32: the graph has at most 2^31 - 1 edges
};

Adjacency adjacencyOf(std::uint32_t n, const std::uint32_t* ends, std::uint64_t edgeCount) {
    Adjacency adjacency;
    adjacency.start.assign(std::size_t{n} + 1, 0);
    for (std::uint64_t k = 0; k < edgeCount; ++k) {
        const std::uint32_t a = ends[2 * k] - 1;
        const std::uint32_t b = ends[2 * k + 1] - 1;
        if (a == b) continue;
        ++adjacency.start[a];
        ++adjacency.start[b];
    }
    // Each vertex's row ends where its count's running sum does; filling
    // counts each row back down to where it begins.
    std::partial_sum(adjacency.start.begin(), adjacency.start.end() - 1, adjacency.start.begin());
    if (n > 0) adjacency.start[n] = adjacency.start[n - 1];
    adjacency.targets.resize(adjacency.start[n]);
    for (std::uint64_t k = 0; k < edgeCount; ++k) {
        const std::uint32_t a = ends[2 * k] - 1;
        const std::uint32_t b = ends[2 * k + 1] - 1;
        if (a == b) continue;
        adjacency.targets[--adjacency.start[a]] = b;
        adjacency.targets[--adjacency.start[b]] = a;
    }
    return adjacency;
}

// The blossoms shrunk so far: union-find by rank with path halving, each
// set remembering its base.
class Blossoms {
public:
    explicit Blossoms(std::uint32_t n) : parent_(n), rank_(n, 0), base_(n) {
        std::iota(parent_.begin(), parent_.end(), 0u);
        std::iota(base_.begin(), base_.end(), 0u);
    }

    std::uint32_t baseOf(std::uint32_t v) { return base_[find(v)]; }

    // Joins v's blossom into the one whose base is `base`.
    void join(std::uint32_t v, std::uint32_t base) {
        std::uint32_t a = find(v);
        std::uint32_t b = find(base);
        if (a == b) return;
        if (rank_[a] < rank_[b]) std::swap(a, b);
        parent_[b] = a;
        if (rank_[a] == rank_[b]) ++rank_[a];
        base_[a] = base;
    }

private:
    std::uint32_t find(std::uint32_t v) {
        while (parent_[v] != v) {
            parent_[v] = parent_[parent_[v]];
            v = parent_[v];
        }
        return v;
    }

    std::vector<std::uint32_t> parent_;
    std::vector<std::uint8_t> rank_;
    std::vector<std::uint32_t> base_;
};

class Forest {
public:
    Forest(const Adjacency& adjacency, const std::vector<std::uint32_t>& mates)
        : adjacency_(adjacency),
          mates_(mates),
          label_(mates.size(), VertexClass::Unreached),
          parent_(mates.size(), kNone),
          blossoms_(static_cast<std::uint32_t>(mates.size())),
          seen_(mates.size(), 0) {}

    std::vector<VertexClass> grow() {
        for (std::uint32_t v = 0; v < mates_.size(); ++v) {
            if (mates_[v] == kNoMate) makeEven(v);
        }
        for (std::size_t next = 0; next < queue_.size(); ++next) scan(queue_[next]);
        return std::move(label_);
    }

private:
    void makeEven(std::uint32_t v) {
        label_[v] = VertexClass::Even;
        queue_.push_back(v);
    }

    void scan(std::uint32_t v) {
        for (std::uint32_t i = adjacency_.start[v]; i < adjacency_.start[v + 1]; ++i) {
            const std::uint32_t w = adjacency_.targets[i];
            if (label_[w] == VertexClass::Unreached) {
                // Free vertices are all even, so w has a mate, unlabelled as w is.
                label_[w] = VertexClass::Odd;
                parent_[w] = v;
                makeEven(mates_[w]);
            } else if (label_[w] == VertexClass::Even && blossoms_.baseOf(v) != blossoms_.baseOf(w)) {
                shrink(v, w);
            }
        }
    }

    // The base of the blossom above base b in its tree, kNone at a root.
    std::uint32_t baseAbove(std::uint32_t b) {
        return mates_[b] == kNoMate ? kNone : blossoms_.baseOf(parent_[mates_[b]]);
    }

    // The lowest blossom above both v and w, climbing from both in turn so
    // that the climb costs what the blossoms it shrinks number.
    std::uint32_t commonBase(std::uint32_t v, std::uint32_t w) {
        ++stamp_;
        std::uint32_t a = blossoms_.baseOf(v);
        std::uint32_t b = blossoms_.baseOf(w);
        for (;;) {
            if (a == kNone && b == kNone) {
                throw std::invalid_argument("the matching is not maximum: the edge " + std::to_string(v) + "-" +
                                            std::to_string(w) + " joins two alternating trees");
            }
            if (a != kNone) {
                if (seen_[a] == stamp_) return a;
                seen_[a] = stamp_;
                a = baseAbove(a);
            }
            std::swap(a, b);
        }
    }

    void shrink(std::uint32_t v, std::uint32_t w) {
        const std::uint32_t base = commonBase(v, w);
        shrinkPath(v, base);
        shrinkPath(w, base);
    }

    // Joins the blossoms from v's up to `base` into base's; their odd
    // stems turn even and are scanned in turn.
    void shrinkPath(std::uint32_t v, std::uint32_t base) {
        for (std::uint32_t b = blossoms_.baseOf(v); b != base;) {
            const std::uint32_t stem = mates_[b];
            blossoms_.join(b, base);
            blossoms_.join(stem, base);
            makeEven(stem);
            b = blossoms_.baseOf(parent_[stem]);
        }
    }

    const Adjacency& adjacency_;
    const std::vector<std::uint32_t>& mates_;
    std::vector<VertexClass> label_;
    std::vector<std::uint32_t> parent_;  // an odd vertex's: the even vertex that reached it
    Blossoms blossoms_;
    std::vector<std::uint32_t> seen_;  // the climb that last passed a base
    std::uint32_t stamp_ = 0;
    std::vector<std::uint32_t> queue_;
};

}  // namespace

std::vector<VertexClass> gallaiEdmondsClasses(std::uint32_t vertexCount, const std::uint32_t* ends,
                                              std::uint64_t edgeCount, const std::vector<std::uint32_t>& mates) {
    const Adjacency adjacency = adjacencyOf(vertexCount, ends, edgeCount);
    return Forest(adjacency, mates).grow();
}

}  // namespace kelpor
