// Graphs for tests: built from file text or from an edge list, random
// shapes that stress the search, an independent oracle and the checks every
// matching must pass.
#pragma once

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "cli/checker/Checker.h"
#include "engine/FastMatching.h"
#include "graph/Records.h"

namespace kelpor::testing {

// The checker's edge list, kept in file order, with its file text for
// failure messages.
struct EdgeList : kelpor::EdgeList {
    std::string toFileText() const;
};

// Owns a graph for the length of a test.
class OwnedGraph {
public:
    explicit OwnedGraph(GraphData* graph = nullptr) : graph_(graph) {}
    OwnedGraph(OwnedGraph&& other) noexcept : graph_(other.graph_) { other.graph_ = nullptr; }
    OwnedGraph& operator=(OwnedGraph&& other) noexcept;
    ~OwnedGraph();
    GraphData* get() const { return graph_; }
    GraphData* operator->() const { return graph_; }

private:
    GraphData* graph_;
};

// Reads file text that must be well formed (with the batch limits).
OwnedGraph graphFromText(const std::string& text);
OwnedGraph graphFromEdges(const EdgeList& list);

enum class Shape {
    SparseMulti,
    DenseSimple,
    OddCycleChain,
    TreePlus,
    Triangles,
    Grid,
    Paths,
    TriangleStrip,
    NestedBlossoms,
    Hubs,
    Scattered,
    Gates,
};
inline constexpr Shape kAllShapes[] = {Shape::SparseMulti, Shape::DenseSimple,   Shape::OddCycleChain,
                                       Shape::TreePlus,    Shape::Triangles,     Shape::Grid,
                                       Shape::Paths,       Shape::TriangleStrip, Shape::NestedBlossoms,
                                       Shape::Hubs,        Shape::Scattered,     Shape::Gates};
const char* shapeName(Shape shape);
// The shape's name as a parameterised test's name: letters only.
const char* shapeTestName(Shape shape);
void PrintTo(Shape shape, std::ostream* os);

// A random graph of the shape with at most maxVertices vertices, relabelled
// and with its edge order and directions shuffled (gates only half the time).
EdgeList randomGraph(Shape shape, std::uint32_t maxVertices, std::mt19937_64& random);

// Size of a maximum matching by Boost Graph's Edmonds implementation.
std::size_t oracleMatchingSize(const kelpor::EdgeList& list);

// Each vertex's Gallai-Edmonds class by the definition, D, A or C by
// vertex: v is in D when the graph without v's edges still has a matching
// as large (Boost's Edmonds as the oracle), A is N(D) \ D, C the rest.
std::string classesByDefinition(const kelpor::EdgeList& list);

// Empty when the half-edges hold a valid matching; else the broken rule.
std::string matchingViolation(const GraphData* graph);
std::size_t matchingSize(const GraphData* graph);
// The matching the half-edges hold, as kelpor-match prints it (no barrier).
Solution matchingSolution(const GraphData* graph);
// The same with the engine's barrier as its certificate, after a completed run.
Solution certifiedSolution(const GraphData* graph);

// The matched flags in list order, to compare two runs.
std::vector<std::uint8_t> matchedFlags(const GraphData* graph);

// The list's ends as the fast method takes them: 1-based pairs in list order.
std::vector<std::uint32_t> oneBasedEnds(const kelpor::EdgeList& list);
// Empty when the fast method's queries agree with one another: matchedEdges
// sorted with u < v, mate symmetric and free exactly off those edges, size
// their count, the barrier ascending within the vertices; else the broken rule.
std::string fastQueryViolation(const FastMatching& fast);
// Its result as kelpor-match --certificate prints it: 1-based, with the barrier.
Solution fastSolution(const FastMatching& fast);

// Sets the matching by hand: each (u, v) must be an edge; flips the pair
// flipEdge would pick.
void matchByHand(GraphData* graph, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& edges);

// Adjacency list of v as targets, in list order.
std::vector<std::int32_t> adjacency(const GraphData* graph, std::uint32_t v);
// Targets of a relation list (predecessors, successors or anomalies).
std::vector<std::int32_t> predecessorsOf(const GraphData* graph, std::uint32_t v);
std::vector<std::int32_t> successorsOf(const GraphData* graph, std::uint32_t v);
std::vector<std::int32_t> anomaliesOf(const GraphData* graph, std::uint32_t v);

}  // namespace kelpor::testing
