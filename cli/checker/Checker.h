// An independent check of a matching and of its Tutte-Berge barrier.
//
// It shares nothing with the matching engine: it sees the graph only as a
// list of edges and the result only as the lines kelpor-match prints, so a
// fault in the engine cannot hide itself here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "graph/Reader.h"
#include "graph/Records.h"

namespace kelpor {

// The graph as the file gave it. Every end lies below vertexCount: the
// checker relies on it.
struct EdgeList {
    std::uint32_t vertexCount = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> edges;  // 0-based ends, loops and parallels kept
};

// Every edge of the graph once, walking only the adjacency lists (a half-edge
// and its twin give one edge). Reads no field but the lists' own links, so a
// graph the engine has run on gives the same list as a fresh one.
EdgeList edgeListOf(const GraphData* graph);
// The edges as a reader found them, 0-based, in the file's order.
EdgeList edgeListOf(const EdgeEnds& edges);

// A "v <v> <class>" line: a vertex's Gallai-Edmonds class.
struct ClassLine {
    std::uint32_t vertex;  // 1-based as written
    char name;             // 'D', 'A' or 'C'
    std::uint64_t line;    // where it stands in the solution's text, from 1
};

// A result as kelpor-match prints it.
struct Solution {
    std::optional<std::uint64_t> size;                             // the "s" line
    std::vector<std::pair<std::uint32_t, std::uint32_t>> matched;  // "m" lines, 1-based as written
    std::vector<std::uint32_t> barrier;                            // "b" lines, 1-based
    bool hasBarrier = false;                                       // any "b" line present
    std::vector<ClassLine> classes;                                // "v" lines, as written
    // The lines they stand on, where they were read from a text; else 0 and empty.
    std::uint64_t sizeLine = 0;
    std::vector<std::uint64_t> matchedLines;
    std::vector<std::uint64_t> barrierLines;
};

struct SolutionParse {
    bool ok;
    std::string message;  // on failure, e.g. "line 3: expected \"m <u> <v>\""
};

// Reads the lines "s <k>", "m <u> <v>", "b <v>", "v <v> D|A|C" and "c ..."
// (blank lines too) into `solution`. Says nothing about whether they are right.
SolutionParse parseSolution(std::string_view text, Solution& solution);

struct CheckResult {
    bool ok = false;
    bool proved = false;  // a barrier proves the matching maximum
    std::string message;  // on failure the rule that broke; on success a one-line summary
    std::uint64_t line = 0;  // on failure the solution's line to blame, where there is one; else 0
};

// Confirms, in this order: the size line counts the matched edges; every
// matched end is a vertex; every matched pair is an edge; no vertex is
// matched twice; and, when there is a barrier S, that its vertices are
// distinct vertices and that (n + |S| - odd(G - S)) / 2 equals the size,
// which proves the matching maximum. Class lines, when there are any, need
// that proof; each vertex must have one, and its class must be the one its
// own search finds: D the vertices an even alternating path from a free
// vertex reaches (those some maximum matching leaves free), A the
// neighbours of D outside D, C the rest.
CheckResult checkSolution(const EdgeList& graph, const Solution& solution);

}  // namespace kelpor
