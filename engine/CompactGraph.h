// The adjacency the fast method works on: the vertices with an edge, each
// neighbour once, built on as many threads as given. On one thread each
// list keeps the order of the edges; on more, the lists are in an order of
// their own, the same on any number of threads above one.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "engine/Array.h"

namespace kelpor {

// The vertex number (0-based) of each compact vertex: the compact number
// itself, or an entry of a list.
class CompactNumbers {
public:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

    CompactNumbers() = default;
    // The numbers 0 .. count - 1 themselves.
    explicit CompactNumbers(std::uint32_t count) : count_(count) {}
    explicit CompactNumbers(std::vector<std::uint32_t> list)
        : list_(std::move(list)), count_(static_cast<std::uint32_t>(list_.size())) {}

    std::uint32_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    std::uint32_t operator[](std::uint32_t c) const { return list_.empty() ? c : list_[c]; }
    // Where number c is kept, to ask for it ahead; null where it is c itself.
    const std::uint32_t* whereKept(std::uint32_t c) const { return list_.empty() ? nullptr : list_.data() + c; }
    // Where the numbers ascend: the place of number v, or kNone.
    std::uint32_t placeOf(std::uint32_t v) const {
        if (list_.empty()) return v < count_ ? v : kNone;
        const auto at = std::lower_bound(list_.begin(), list_.end(), v);
        return at == list_.end() || *at != v ? kNone : static_cast<std::uint32_t>(at - list_.begin());
    }

private:
    std::vector<std::uint32_t> list_;
    std::uint32_t count_ = 0;
};

struct CompactGraph {
    std::uint32_t count = 0;  // compact vertices
    // Ascending. The compact numbers are the vertex numbers themselves where
    // hardly any number is without an edge; those without are then vertices
    // with empty lists.
    CompactNumbers originalOf;
    Array<std::uint32_t> offsets;  // count + 1: list c is targets[offsets[c] .. offsets[c + 1])
    Array<std::uint32_t> targets;
    // The watch stopped the build: the fields above are all empty.
    bool stopped = false;
};

// Asked on the calling thread alone, between the build's stages and every
// itemsPerQuestion items of that thread's share of a stage; false stops the
// build, and the other threads end their shares within itemsPerLook items
// of theirs. Empty: never asked. Tests set the figures low.
struct BuildWatch {
    std::function<bool()> keepGoing;
    std::uint64_t itemsPerQuestion = 1u << 20;
    std::uint64_t itemsPerLook = 1u << 16;
};

// `ends` holds 2 * edgeCount 1-based vertex numbers, each in 1 .. vertexCount;
// loops and repeated edges are dropped.
CompactGraph buildCompactGraph(std::uint32_t vertexCount, const std::uint32_t* ends, std::uint64_t edgeCount,
                               unsigned threads, const BuildWatch& watch = {});
// Below this many edges a build on one thread takes a few milliseconds, and
// its lists keep the edges' order: a run then builds on one thread, so that
// a small graph gets the same lists, and the same run, on any threads.
inline constexpr std::uint64_t kLeastEdgesOnThreads = 1u << 19;

// Below this many edges, the edge list beside the adjacency costs a few tens
// of megabytes: taking it apart would cost more time than it saves memory.
inline constexpr std::uint64_t kLeastEdgesToTakeApart = 1u << 22;

// The same, free to overwrite `ends` and give its pages back to the system
// as it goes, so that the edge list and the adjacency are never both whole
// in memory, from `leastToTakeApart` edges on. `ends` is garbage afterwards,
// stopped or not, fit only to be freed.
CompactGraph buildCompactGraphConsuming(std::uint32_t vertexCount, std::uint32_t* ends, std::uint64_t edgeCount,
                                        unsigned threads, std::uint64_t leastToTakeApart = kLeastEdgesToTakeApart,
                                        const BuildWatch& watch = {});

}  // namespace kelpor
