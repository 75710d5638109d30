// Karp-Sipser, the fast method's start, on one thread or many.
//
// A vertex with one free neighbour is matched to it (no maximum matching is
// lost by that); when none is left, a free vertex is matched to its free
// neighbour of least free degree, and the rule starts again. Free vertices
// are taken in the order given (the hubs), then in number order. Ties among
// neighbours go by a rank salted with the vertex that chooses: a rank of the
// neighbour alone would have every vertex prefer the same few, and leave
// free vertices whose searches cost two or three times as much.
//
// On several threads, each takes the vertices of a block of numbers, and a
// pair is matched by claiming its lower end, then its higher one, each by
// compare-and-swap (a claim that fails gives the first back). The degree
// rule then runs on what the threads' rounds leave, on one thread; the
// matching depends on how the threads interleave, its quality hardly.
#pragma once

#include <cstdint>
#include <vector>

namespace kelpor {

// A vertex's mate, and its state, which holds its free degree during the
// start (only a free vertex's is read; a matched one's may wrap).
struct VertexState {
    std::uint32_t mate;
    std::uint32_t state;
};

struct StartGraph {
    std::uint32_t count;
    const std::uint32_t* offsets;
    const std::uint32_t* targets;
    VertexState* vertices;  // mates set where a matching was given; states overwritten
};

// Ranked: ties by the salted rank; else by list order, and `first` is ignored.
enum class StartTies { Ranked, Listed };

// Matches by Karp-Sipser and returns the edges it matched; every state is 0
// afterwards.
// On at most `threads` threads, each taking at least `leastPerThread` vertices.
std::uint64_t karpSipser(const StartGraph& graph, const std::vector<std::uint32_t>& first, StartTies ties,
                         unsigned threads, std::uint32_t leastPerThread);

}  // namespace kelpor
