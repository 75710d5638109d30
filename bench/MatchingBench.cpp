// Matching time of the engine and of Boost Graph's Edmonds on the same
// seeded random graphs, and of the fast method on the family built against
// its searches, with and without the fall-back to phases.
#include <benchmark/benchmark.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/max_cardinality_matching.hpp>

#include "bench/BenchGraphs.h"
#include "bench/GraphFamilies.h"
#include "engine/Engine.h"
#include "engine/FastMatching.h"
#include "graph/Reader.h"
#include "graph/Storage.h"

namespace {

// Times three matching runs over fixed-seed graphs, with sizes taken from the registrations at the
// end. Where a run leaves its matching in the object it worked on, that object is built afresh in
// every iteration with the timer paused; the Boost run keeps one graph and writes into a separate
// mate array. Counters report results next to the times.
void kelporRandomGraph(benchmark::State& state) {
    const auto n = static_cast<std::uint32_t>(state.range(0));
    const std::string text = kelpor::bench::randomGraphFile(n, 3 * n, 2);
    for (auto _ : state) {
        state.PauseTiming();
        kelpor::ReadResult result = kelpor::readGraphFromText(text, kelpor::kBatchLimits);
        state.ResumeTiming();
        // Built after the timer resumes and destroyed at the end of the body, so the engine's
        // setup and teardown are timed along with the matching.
        kelpor::MatchingEngine engine;
        engine.computeMaximumMatching(result.graph);
        state.PauseTiming();
        state.counters["matched"] = static_cast<double>(kelpor::matchedEdges(result.graph).size());
        kelpor::freeGraph(result.graph);
        state.ResumeTiming();
    }
}

void boostRandomGraph(benchmark::State& state) {
    using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS>;
    const auto n = static_cast<std::uint32_t>(state.range(0));
    std::mt19937_64 random(2);
    std::uniform_int_distribution<std::uint32_t> vertex(0, n - 1);
    Graph g(n);
    for (std::uint32_t k = 0; k < 3 * n; ++k) {
        // Separate statements fix the order of the two draws; as call arguments they could be
        // evaluated either way round, giving another graph for the same seed.
        const std::uint32_t u = vertex(random);
        const std::uint32_t v = vertex(random);
        // Loops are dropped after both draws, so g may hold fewer than 3 * n edges; parallel ones
        // stay.
        if (u != v) boost::add_edge(u, v, g);
    }
    std::vector<boost::graph_traits<Graph>::vertex_descriptor> mate(n);
    for (auto _ : state) {
        boost::edmonds_maximum_cardinality_matching(g, &mate[0]);
        state.counters["matched"] = static_cast<double>(boost::matching_size(g, &mate[0]));
    }
}

// Argument 1, what the searches hand over to: 0 nothing (they never give
// up), 1 the phases alone (no passes), 2 passes and then phases (the default).
void fastAdversary(benchmark::State& state) {
    const auto n = static_cast<std::uint32_t>(state.range(0));
    kelpor::FastOptions options;
    // Handover 1 clears only the pass budget; 0 also meets the next test, which lifts the search
    // budget out of reach; 2 keeps both defaults.
    if (state.range(1) < 2) options.passBudgetFactor = 0;
    if (state.range(1) == 0) options.budgetFactor = 1e18;
    const kelpor::bench::EdgeList graph = kelpor::bench::makeFamilyGraph("adversary", n, 1);
    std::vector<std::uint32_t> ends;
    for (const kelpor::bench::Edge& e : graph.edges) {
        // Ends go in as flat 1-based pairs: edge {0, 4} becomes 1, 5, and the constructor is given
        // the number of pairs, not of entries.
        ends.push_back(e.u + 1);
        ends.push_back(e.v + 1);
    }
    for (auto _ : state) {
        state.PauseTiming();
        kelpor::FastMatching matching(graph.vertexCount, ends.data(), graph.edges.size());
        state.ResumeTiming();
        matching.run(options);
        state.PauseTiming();
        const kelpor::FastStats& stats = matching.stats();
        state.counters["matched"] = static_cast<double>(matching.size());
        state.counters["start_matched"] = static_cast<double>(stats.startMatched);
        state.counters["searches"] = static_cast<double>(stats.searches);
        state.counters["search_steps"] = static_cast<double>(stats.searchSteps);
        state.counters["passes"] = static_cast<double>(stats.passes);
        state.counters["pass_steps"] = static_cast<double>(stats.passSteps);
        state.counters["phases"] = static_cast<double>(stats.phases);
        state.ResumeTiming();
    }
}

BENCHMARK(kelporRandomGraph)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(boostRandomGraph)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
// Two sizes times three handover modes: six runs.
BENCHMARK(fastAdversary)
    ->ArgNames({"n", "handover"})
    ->ArgsProduct({{100000, 300000}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
