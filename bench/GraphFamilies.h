// The benchmark's graph families, built from a seed.
//
// Every family is deterministic for a given (n, seed) and draws from
// std::mt19937_64. Families with a built-in structure also shuffle their
// vertex labels, the edge order and which end of an edge comes first, so
// that no solver gains from a lucky order of its adjacency lists; only the
// adversaries whose point is their order (gate, gate-perturbed, hub-gate)
// keep it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace kelpor::bench {

struct Edge {
    std::uint32_t u;  // 0-based
    std::uint32_t v;
};

struct EdgeList {
    std::uint32_t vertexCount = 0;
    std::vector<Edge> edges;
};

// The family names kelpor-gen accepts, in the order bench/run lists them.
const std::vector<std::string_view>& familyNames();

// The graph of `family` with about n vertices (the family's comment in the
// .cpp file says how n is rounded). Throws std::invalid_argument for an
// unknown family or an n too small for it.
EdgeList makeFamilyGraph(std::string_view family, std::uint32_t n, std::uint64_t seed);

// The most edges writeRandomGrf writes: the readers' limit.
inline constexpr std::uint64_t kMaxStreamedEdges = 0x7FFFFFFF;

// G(n, m), its ends drawn uniformly (loops and parallel edges as they come),
// written as .grf text to `out` as it is drawn, so that graphs larger than
// memory can be made. False when the output fails.
bool writeRandomGrf(std::uint32_t n, std::uint64_t m, std::uint64_t seed, std::FILE* out);

// The .grf text of a graph: "p <n> <m>", then one "a <u> <v>" line per edge,
// 1-based.
std::string grfText(const EdgeList& graph);

}  // namespace kelpor::bench
