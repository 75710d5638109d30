// The Gallai-Edmonds classes of a graph's vertices, from any maximum matching.
//
// D, the even vertices: those some maximum matching leaves free.
// A, the odd vertices: the neighbours of D outside D.
// C, the unreached vertices: the rest; every maximum matching covers them
// and matches them among themselves.
#pragma once

#include <cstdint>
#include <vector>

namespace kelpor {

enum class VertexClass : std::uint8_t { Even, Odd, Unreached };

// A vertex's mate in `mates` when it has none.
inline constexpr std::uint32_t kNoMate = 0xFFFFFFFFu;

// The class of every vertex. Edge k joins ends[2k] and ends[2k + 1], 1-based
// as the engine's graphs take them; loops and parallel edges may be among
// them. `mates` gives every vertex's mate, 0-based, or kNoMate, and must be a
// maximum matching of the graph: whichever method found it, the classes are
// the same. Throws std::invalid_argument when an augmenting path shows the
// matching is not maximum. O(m α(m, n)) time, O(n + m) memory.
std::vector<VertexClass> gallaiEdmondsClasses(std::uint32_t vertexCount, const std::uint32_t* ends,
                                              std::uint64_t edgeCount, const std::vector<std::uint32_t>& mates);

}  // namespace kelpor
