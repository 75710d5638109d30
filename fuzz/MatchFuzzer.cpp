// Every graph the reader accepts is matched by the engine and by the fast
// method (with its defaults, with the phases straight after its start, with
// the passes straight after its start, numbered breadth-first, with the
// greedy pass first, and with passes tried at once and never kept),
// and each result must prove itself to the independent checker with its
// barrier, have the size Boost Graph's Edmonds finds, and come out the same
// from a second run.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/max_cardinality_matching.hpp>

#include "cli/checker/Checker.h"
#include "engine/Engine.h"
#include "engine/FastMatching.h"
#include "fuzz/FuzzInput.h"
#include "graph/Formats.h"
#include "graph/Storage.h"

namespace {

void fail(const std::string& rule) {
    std::fprintf(stderr, "fuzz_match: %s\n", rule.c_str());
    std::abort();
}

// Loops cannot be matched and parallels add nothing, so Boost sees neither.
std::size_t oracleMatchingSize(const kelpor::EdgeList& list) {
    using BoostGraph = boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS>;
    BoostGraph g(list.vertexCount);
    std::set<std::pair<std::uint32_t, std::uint32_t>> seen;
    for (auto [u, v] : list.edges) {
        if (u != v && seen.insert(std::minmax(u, v)).second) boost::add_edge(u, v, g);
    }
    std::vector<boost::graph_traits<BoostGraph>::vertex_descriptor> mate(list.vertexCount);
    boost::edmonds_maximum_cardinality_matching(g, mate.data());
    return boost::matching_size(g, mate.data());
}

// The result as kelpor-match --certificate prints it: 1-based, with the barrier.
kelpor::Solution certifiedSolution(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& matched,
                                   const std::vector<std::uint32_t>& barrier) {
    kelpor::Solution solution;
    solution.size = matched.size();
    for (auto [u, v] : matched) solution.matched.emplace_back(u + 1, v + 1);
    for (std::uint32_t v : barrier) solution.barrier.push_back(v + 1);
    solution.hasBarrier = true;
    return solution;
}

void checkEngine(kelpor::GraphData* graph, const kelpor::EdgeList& edges, std::size_t oracle) {
    kelpor::MatchingEngine engine;
    engine.computeMaximumMatching(graph);
    const auto matched = kelpor::matchedEdges(graph);
    const kelpor::CheckResult check = kelpor::checkSolution(edges, certifiedSolution(matched, kelpor::barrierVertices(graph)));
    if (!check.ok) fail("the checker refuses the certified matching: " + check.message);
    if (matched.size() != oracle) {
        fail("the matching has the size Edmonds finds: " + std::to_string(matched.size()) + " against " +
             std::to_string(oracle));
    }
    engine.computeMaximumMatching(graph);
    if (kelpor::matchedEdges(graph) != matched) fail("a second run keeps the matching");
}

// mate() must say what matchedEdges() says, vertex by vertex.
void checkMates(const kelpor::FastMatching& fast, const std::string& method) {
    std::vector<std::uint32_t> mate(fast.vertexCount(), kelpor::FastMatching::kNone);
    for (auto [u, v] : fast.matchedEdges()) {
        if (u >= v || v >= fast.vertexCount()) fail(method + ": a matched edge is written u < v within the vertices");
        mate[u] = v;
        mate[v] = u;
    }
    for (std::uint32_t v = 0; v < fast.vertexCount(); ++v) {
        if (fast.mate(v) != mate[v]) fail(method + ": mate(" + std::to_string(v) + ") agrees with matchedEdges()");
    }
}

// On one thread from the ends as given; on more, from a copy the build
// takes apart, as kelpor-match's is.
kelpor::FastMatching fastMatchingOf(const kelpor::EdgeEnds& graph, unsigned threads) {
    if (threads <= 1) return kelpor::FastMatching(graph.vertexCount, graph.ends.data(), graph.edgeCount());
    std::vector<std::uint32_t> ends(graph.ends.begin(), graph.ends.end());
    return kelpor::FastMatching(graph.vertexCount, ends.data(), graph.edgeCount(), threads,
                                kelpor::FastMatching::ConsumeEnds{});
}

void checkFast(const kelpor::EdgeEnds& graph, const kelpor::EdgeList& edges, std::size_t oracle,
               const kelpor::FastOptions& options, const std::string& method) {
    kelpor::FastMatching fast = fastMatchingOf(graph, options.threads);
    fast.run(options);
    const auto matched = fast.matchedEdges();
    if (matched.size() != fast.size()) fail(method + ": size() counts matchedEdges()");
    checkMates(fast, method);
    const kelpor::CheckResult check = kelpor::checkSolution(edges, certifiedSolution(matched, fast.barrier()));
    if (!check.ok) fail(method + ": the checker refuses the certified matching: " + check.message);
    if (matched.size() != oracle) {
        fail(method + ": the matching has the size Edmonds finds: " + std::to_string(matched.size()) + " against " +
             std::to_string(oracle));
    }
    // On threads the matching may differ from run to run; the checks above hold.
    if (options.threads > 1) return;
    kelpor::FastMatching again(graph.vertexCount, graph.ends.data(), graph.edgeCount());
    again.run(options);
    if (again.matchedEdges() != matched || again.barrier() != fast.barrier()) {
        fail(method + ": a second object on the same graph gives the same result");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto input = kelpor::fuzz::splitInput(data, size);
    if (!input) return 0;
    kelpor::ReadResult result = kelpor::readGraphInFromText(input->format, input->text, input->options);
    if (!result.ok()) return 0;
    const kelpor::EdgeList edges = kelpor::edgeListOf(result.graph);
    const std::size_t oracle = oracleMatchingSize(edges);
    checkEngine(result.graph, edges, oracle);
    kelpor::freeGraph(result.graph);
    // The fast method takes the ends in file order, as kelpor-match hands them over.
    kelpor::ReadOptions asList = input->options;
    asList.into = kelpor::ReadInto::EdgeList;
    const kelpor::ReadResult list = kelpor::readGraphInFromText(input->format, input->text, asList);
    if (!list.ok()) fail("the edge list reads as the records did");
    checkFast(list.edges, edges, oracle, {}, "auto");
    checkFast(list.edges, edges, oracle, {.budgetFactor = 0, .passBudgetFactor = 0}, "auto with phases only");
    checkFast(list.edges, edges, oracle, {.budgetFactor = 0}, "auto with passes only");
    checkFast(list.edges, edges, oracle, {.breadthOrder = kelpor::BreadthOrder::Always}, "auto numbered breadth-first");
    checkFast(list.edges, edges, oracle, {.greedyDegree = 1e-9}, "auto with the greedy pass first");
    checkFast(list.edges, edges, oracle, {.passSwitchFactor = 1e-9, .passKeepFactor = 0},
              "auto with passes tried at once, never kept");
    checkFast(list.edges, edges, oracle, {.threads = 3, .leastPerThread = 1}, "auto on three threads");
    return 0;
}
