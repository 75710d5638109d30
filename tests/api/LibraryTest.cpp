// The public library as a caller sees it: graphs built and read, both
// methods against an independent oracle and the checker, the starting
// matching and its checks, and the errors each entry point reports.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "cli/checker/Checker.h"
#include "engine/Engine.h"
#include "engine/FastMatching.h"
#include "kelpor/kelpor.h"
#include "tests/support/TestGraphs.h"

namespace {

using kelpor::Edge;
using kelpor::Method;

constexpr Method kMethods[] = {Method::Auto, Method::Mv};

const char* methodName(Method method) { return method == Method::Mv ? "mv" : "auto"; }

// Edges go in unchanged and in list order, loops and parallel edges included, so index k means the
// same edge in the list and in the graph. resultViolation() relies on that when it looks up
// matched edge ids.
kelpor::Graph graphOf(const kelpor::EdgeList& list) { return kelpor::Graph(list.vertexCount, list.edges); }

// The result as kelpor-match prints it, for the independent checker.
kelpor::Solution solutionOf(const kelpor::Matching& matching) {
    // barrier() throws before a completed run, so this needs a matching whose run() has finished.
    kelpor::Solution solution;
    // The library numbers vertices from 0 and the solution numbers them from 1: the matched edge
    // (0, 1) goes in as (1, 2), and barrier vertex 0 as 1.
    for (auto [u, v] : matching.matchedEdges()) solution.matched.emplace_back(u + 1, v + 1);
    solution.size = solution.matched.size();
    for (std::uint32_t v : matching.barrier()) solution.barrier.push_back(v + 1);
    // Set even when the barrier is empty, since an empty barrier is still an answer to be checked
    // and not a missing one.
    solution.hasBarrier = true;
    return solution;
}

// The matched edges, the mates and the size must tell one story, and the
// checker must accept the matching with its barrier.
std::string resultViolation(const kelpor::EdgeList& list, const kelpor::Matching& matching) {
    std::uint64_t mated = 0;
    for (std::uint32_t v = 0; v < list.vertexCount; ++v) {
        const auto mate = matching.mate(v);
        // A free vertex has no mate and is not a violation here; whether too many are free is left
        // to the checker and to the callers' size comparisons.
        if (!mate) continue;
        ++mated;
        if (matching.mate(*mate) != v) return "mate(" + std::to_string(v) + ") is not mated back";
    }
    // Each matched edge must give exactly two mated vertices: a size of 2 needs a count of 4.
    if (mated != 2 * matching.size()) return "the mates do not count twice the size";
    if (matching.matchedEdges().size() != matching.size()) return "the matched edges do not count the size";
    std::vector<Edge> byIds;
    for (std::uint64_t k : matching.matchedEdgeIds()) {
        // at() throws on an id past the last edge, so a wild id fails the test instead of reading
        // beyond the list.
        const auto [u, v] = list.edges.at(k);
        // matchedEdges() gives the smaller end first and the pairs in ascending order, so the
        // edges found by id are turned and sorted the same way before the comparison. An edge
        // stored as (2, 0) counts as (0, 2) here.
        byIds.emplace_back(std::min(u, v), std::max(u, v));
    }
    std::sort(byIds.begin(), byIds.end());
    if (byIds != matching.matchedEdges()) return "matchedEdgeIds() names other edges than matchedEdges()";
    const kelpor::CheckResult check = kelpor::checkSolution(list, solutionOf(matching));
    return check.ok ? "" : "the checker rejects the result: " + check.message;
}

// The vertex count stands apart from the edges so that a case can have vertices that no edge
// touches; size is the largest matching possible, worked out by hand.
struct SmallCase {
    const char* name;
    std::uint32_t vertexCount;
    std::vector<Edge> edges;
    std::uint64_t size;
};

// Two sizes worked out: in the star only one edge can use the hub 0, and the triangle adds one, so
// 2. Each pentagon alone gives 2, but the joining edge (0, 5) leaves the paths 1-2-3-4 and 6-7-8-9
// with 2 edges each, so 5 in all and no free vertex.
const SmallCase kSmallCases[] = {
    {"no vertex", 0, {}, 0},
    {"isolated vertices", 4, {}, 0},
    {"a loop only", 1, {{0, 0}}, 0},
    {"parallel edges and a loop", 3, {{0, 1}, {1, 0}, {1, 1}, {1, 2}}, 1},
    {"triangle", 3, {{0, 1}, {1, 2}, {2, 0}}, 1},
    {"star and triangle", 7, {{0, 1}, {0, 2}, {0, 3}, {4, 5}, {5, 6}, {6, 4}}, 2},
    {"two pentagons joined", 10, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 0}, {5, 6}, {6, 7}, {7, 8}, {8, 9}, {9, 5}, {0, 5}}, 5},
};

TEST(LibraryMatching, SmallGraphsGiveTheirSizeWithAProvedResult) {
    for (const SmallCase& c : kSmallCases) {
        for (Method method : kMethods) {
            SCOPED_TRACE(std::string(c.name) + ", " + methodName(method));
            const kelpor::Graph graph(c.vertexCount, c.edges);
            kelpor::Matching matching(graph, {.method = method, .start = {}});
            matching.run();
            EXPECT_EQ(matching.size(), c.size);
            // resultViolation() returns the empty text when nothing is wrong, so a failure prints
            // the broken rule itself.
            EXPECT_EQ(resultViolation(kelpor::EdgeList{c.vertexCount, c.edges}, matching), "");
        }
    }
}

TEST(LibraryMatching, SizesEqualEdmondsOnSeededGraphs) {
    for (std::uint64_t seed = 1; seed <= 300; ++seed) {
        std::mt19937_64 random(seed);
        // The remainder walks through the shapes in turn as the seed grows, and the seed also
        // feeds the generator, so the seed in a failure message is enough to build the same graph
        // again.
        const kelpor::testing::Shape shape = kelpor::testing::kAllShapes[seed % std::size(kelpor::testing::kAllShapes)];
        const kelpor::testing::EdgeList list = kelpor::testing::randomGraph(shape, 60, random);
        const std::size_t expected = kelpor::testing::oracleMatchingSize(list);
        const kelpor::Graph graph = graphOf(list);
        for (Method method : kMethods) {
            kelpor::Matching matching(graph, {.method = method, .start = {}});
            matching.run();
            const std::string violation = resultViolation(list, matching);
            // Size and violation are tested in one assertion so that either failure prints both,
            // together with the graph as file text.
            ASSERT_TRUE(matching.size() == expected && violation.empty())
                << methodName(method) << ": size " << matching.size() << " where Edmonds finds " << expected << "; "
                << violation << " (seed " << seed << ")\n" << list.toFileText();
        }
    }
}

// The facade builds the engine's graph itself: it must be the graph the
// desktop program would build, so mv gives the engine's own matching.
TEST(LibraryMatching, MvGivesTheEnginesOwnMatching) {
    for (std::uint64_t seed = 1; seed <= 50; ++seed) {
        std::mt19937_64 random(seed);
        const kelpor::testing::EdgeList list = kelpor::testing::randomGraph(kelpor::testing::Shape::SparseMulti, 200, random);
        kelpor::testing::OwnedGraph engineGraph = kelpor::testing::graphFromEdges(list);
        kelpor::MatchingEngine engine;
        engine.computeMaximumMatching(engineGraph.get());
        const kelpor::RunStats engineStats = engine.lastRunStats();

        const kelpor::Graph graph = graphOf(list);
        kelpor::Matching matching(graph, {.method = Method::Mv, .start = {}});
        matching.run();
        // A graph often has several maximum matchings, so equal sizes would prove little. Equal
        // edges, barrier, phases and augmentations show that the engine worked on the same graph
        // and took the same course.
        ASSERT_EQ(matching.matchedEdges(), kelpor::matchedEdges(engineGraph.get())) << "seed " << seed;
        ASSERT_EQ(matching.barrier(), kelpor::barrierVertices(engineGraph.get())) << "seed " << seed;
        ASSERT_EQ(matching.stats().phases, engineStats.phases) << "seed " << seed;
        ASSERT_EQ(matching.stats().augmentations, engineStats.augmentations) << "seed " << seed;
    }
}

// Odd cycles, where blossoms form, joined by random chords; beside them four
// stars of 40 leaves, whose many free leaves make the searches hand over to
// a pass.
kelpor::testing::EdgeList cyclesAndStars(std::uint64_t seed) {
    std::mt19937_64 random(seed);
    kelpor::testing::EdgeList list;
    const std::uint32_t n = 100;
    std::uint32_t first = 0;
    // The longest cycle has 9 vertices, so one is begun only while 9 still fit below n. The loop
    // ends with first between 92 and 100, which leaves up to 8 vertices that only chords can
    // reach.
    while (first + 9 <= n) {
        // The remainder is 0 to 3, so the lengths are 3, 5, 7 or 9, always odd.
        const std::uint32_t length = 3 + 2 * static_cast<std::uint32_t>(random() % 4);
        // The remainder closes the cycle: with first 10 and length 3 the edges are 10-11, 11-12
        // and 12-10.
        for (std::uint32_t k = 0; k < length; ++k) list.edges.emplace_back(first + k, first + (k + 1) % length);
        first += length;
    }
    for (std::uint32_t k = 0; k < n / 2; ++k) {
        // The two ends are drawn in separate statements because the order in which arguments of
        // one call are evaluated is not fixed; drawn inside the call, one seed could give
        // different graphs with different compilers.
        const auto u = static_cast<std::uint32_t>(random() % n);
        const auto v = static_cast<std::uint32_t>(random() % n);
        // A draw of equal ends is dropped, so there are at most 50 chords. A chord may repeat a
        // cycle edge or another chord, which gives parallel edges.
        if (u != v) list.edges.emplace_back(u, v);
    }
    // Must be set before the stars, as each one takes the current count as its hub's number.
    list.vertexCount = n;
    for (int star = 0; star < 4; ++star) {
        // The first hub is 100 with leaves 101 to 140, the next is 141, and after four stars the
        // graph has 264 vertices. A hub can match one leaf only, so 39 leaves of each star stay
        // free in any matching, 156 in all.
        const std::uint32_t hub = list.vertexCount;
        for (std::uint32_t leaf = 1; leaf <= 40; ++leaf) list.edges.emplace_back(hub, hub + leaf);
        list.vertexCount += 41;
    }
    return list;
}

// The order here only has to be the same for both sides of a comparison. A field added to the
// statistics goes unchecked until it is listed here too.
std::vector<std::uint64_t> fieldsOf(const kelpor::MatchingStats& s) {
    return {s.phases, s.blooms, s.augmentations, s.startMatched, s.searches, s.searchSteps, s.passes, s.passSteps};
}

// Takes its own copy because it sorts: equal values become neighbours, so 3, 1, 3 turns into 1, 3,
// 3 and gives false. Two zeros count as equal as well.
bool allDistinct(std::vector<std::uint64_t> values) {
    std::sort(values.begin(), values.end());
    return std::adjacent_find(values.begin(), values.end()) == values.end();
}

// Two fields swapped, or one mapped from the wrong count, cannot pass on a
// graph where no two of them agree.
TEST(LibraryMatching, AutoStatsAreTheEnginesFieldByField) {
    // The seeds are only a search for one graph that can tell the fields apart. The first such
    // graph is compared and ends the test; running out of seeds is a failure, so the test cannot
    // pass without having compared anything.
    for (std::uint64_t seed = 0; seed < 50; ++seed) {
        const kelpor::testing::EdgeList list = cyclesAndStars(seed);
        std::vector<std::uint32_t> ends;
        // The engine takes a flat array of ends numbered from 1, two for each edge: (0, 1) is
        // stored as 1, 2. The count passed with it is that of edges, half the array's length.
        for (auto [u, v] : list.edges) ends.insert(ends.end(), {u + 1, v + 1});
        kelpor::FastMatching engine(list.vertexCount, ends.data(), list.edges.size());
        engine.run();
        const kelpor::FastStats& fast = engine.stats();
        // The values follow the order in which MatchingStats declares its fields. Its blooms are
        // the sum of two engine counters: 4 blossoms and 3 phaseBlooms would have to show as 7.
        const kelpor::MatchingStats expected{fast.phases,       fast.blossoms + fast.phaseBlooms, fast.augmentations,
                                             fast.startMatched, fast.searches,                    fast.searchSteps,
                                             fast.passes,       fast.passSteps};
        if (!allDistinct(fieldsOf(expected))) continue;
        const kelpor::Graph graph = graphOf(list);
        // Neither side is given options, so this also pins that a Matching made without any runs
        // the fast method as the engine does by default.
        kelpor::Matching matching(graph);
        matching.run();
        EXPECT_EQ(fieldsOf(matching.stats()), fieldsOf(expected)) << "seed " << seed << "\n" << list.toFileText();
        EXPECT_EQ(matching.matchedEdges(), engine.matchedEdges()) << "seed " << seed;
        return;
    }
    FAIL() << "no seed of 0 .. 49 gives a graph whose counts tell every field apart";
}

TEST(LibraryMatching, MvStatsAreTheEnginesFieldByField) {
    for (std::uint64_t seed = 0; seed < 50; ++seed) {
        const kelpor::testing::EdgeList list = cyclesAndStars(seed);
        kelpor::testing::OwnedGraph engineGraph = kelpor::testing::graphFromEdges(list);
        kelpor::MatchingEngine engine;
        engine.computeMaximumMatching(engineGraph.get());
        // A reference into the engine, which therefore has to stay alive and not run again until
        // the comparison is done.
        const kelpor::RunStats& run = engine.lastRunStats();
        // This method fills only the first three fields; the other five, which count the start,
        // the searches and the passes, must stay 0.
        const kelpor::MatchingStats expected{run.phases, run.blooms, run.augmentations, 0, 0, 0, 0, 0};
        // The five zeros equal each other, so a test of all fields would reject every graph. Three
        // counters that differ from each other and from a single 0 are enough to expose a swap
        // among them or with an unused field.
        if (!allDistinct({run.phases, run.blooms, run.augmentations, 0})) continue;
        const kelpor::Graph graph = graphOf(list);
        kelpor::Matching matching(graph, {.method = Method::Mv});
        matching.run();
        EXPECT_EQ(fieldsOf(matching.stats()), fieldsOf(expected)) << "seed " << seed << "\n" << list.toFileText();
        return;
    }
    FAIL() << "no seed of 0 .. 49 gives a graph whose counts tell every field apart";
}

// Each makes a matching of the star and triangle whose Graph object is gone,
// emptied or somewhere else by the time it runs.
struct LifetimeCase {
    const char* name;
    // Returns the matching by value, so by the time the caller has it, all locals of the case are
    // destroyed as well.
    std::function<kelpor::Matching(const kelpor::MatchingOptions&)> make;
};

const std::vector<Edge> kStarAndTriangle = {{0, 1}, {0, 2}, {0, 3}, {4, 5}, {5, 6}, {6, 4}};

const LifetimeCase kLifetimeCases[] = {
    {"a temporary graph",
     [](const kelpor::MatchingOptions& options) { return kelpor::Matching(kelpor::Graph(7, kStarAndTriangle), options); }},
    {"a graph moved from",
     [](const kelpor::MatchingOptions& options) {
         kelpor::Graph graph(7, kStarAndTriangle);
         kelpor::Matching matching(graph, options);
         // The graph's content moves to another object, which is itself destroyed when the case
         // returns, so the matching can lean on neither of them.
         const kelpor::Graph taken(std::move(graph));
         return matching;
     }},
    {"a graph assigned another",
     [](const kelpor::MatchingOptions& options) {
         kelpor::Graph graph(7, kStarAndTriangle);
         kelpor::Matching matching(graph, options);
         // The new graph has 2 vertices and 1 edge. A matching that looked at the object again
         // would see these and not the 7 vertices it was made for.
         graph = kelpor::Graph(2, {{0, 1}});
         return matching;
     }},
    {"a graph destroyed",
     [](const kelpor::MatchingOptions& options) {
         auto graph = std::make_unique<kelpor::Graph>(7, kStarAndTriangle);
         kelpor::Matching matching(*graph, options);
         graph.reset();
         return matching;
     }},
    {"a graph in a vector that grows",
     [](const kelpor::MatchingOptions& options) {
         std::vector<kelpor::Graph> graphs;
         graphs.emplace_back(7, kStarAndTriangle);
         kelpor::Matching matching(graphs.front(), options);
         // Growing past its capacity makes the vector move its graphs to new storage and destroy
         // the old objects, so the one that front() referred to is gone even before the vector is.
         for (int k = 0; k < 100; ++k) graphs.emplace_back(1, std::vector<Edge>{});
         return matching;
     }},
};

TEST(LibraryMatching, AMatchingOutlivesItsGraphObject) {
    const kelpor::EdgeList list{7, kStarAndTriangle};
    for (const LifetimeCase& c : kLifetimeCases) {
        for (Method method : kMethods) {
            SCOPED_TRACE(std::string(c.name) + ", " + methodName(method));
            // The start holds one triangle edge, so the reads before the run already need the
            // matching's own state, and the run still has a star edge to add.
            kelpor::Matching matching = c.make({.method = method, .start = {{4, 5}}});
            EXPECT_EQ(matching.mate(4), 5u) << "the start, before the run";
            matching.run();
            EXPECT_EQ(matching.size(), 2u);
            // Without vertex 0 the graph falls into the odd parts {1}, {2}, {3} and {4, 5, 6}.
            // Vertex 0 can serve one of the four, so at least 3 of the 7 vertices stay free and 2
            // edges are the most possible.
            EXPECT_EQ(matching.barrier(), (std::vector<std::uint32_t>{0}));
            EXPECT_EQ(resultViolation(list, matching), "");
        }
    }
}

// A hook that says stop at its k-th question: the run returns false, and
// the object holds what it held before, the start or the last result.
TEST(LibraryMatching, ARunItsHookStopsChangesNothing) {
    const kelpor::EdgeList list = cyclesAndStars(3);
    const kelpor::Graph graph = graphOf(list);
    for (Method method : kMethods) {
        for (int stopAt = 0; stopAt < 3; ++stopAt) {
            SCOPED_TRACE(std::string(methodName(method)) + ", stopped at question " + std::to_string(stopAt));
            // The first edge of this graph is the cycle edge (0, 1), which is no loop and has its
            // smaller end first, so it is a valid start and compares equal to what matchedEdges()
            // returns.
            kelpor::Matching matching(graph, {.method = method, .start = {{list.edges[0]}}});
            // True means go on. With stopAt 1 the answers are true, then false. The lambda is
            // const while its call changes asked, so a run can only call a copy of it, and both
            // stopped runs below count from 0.
            const auto stopping = [stopAt, asked = 0]() mutable { return asked++ != stopAt; };
            // This holds only if the run asks more than stopAt questions, so the graph must be
            // large enough for at least three; a run that asked fewer would finish and return
            // true.
            EXPECT_FALSE(matching.run(stopping));
            EXPECT_EQ(matching.matchedEdges(), (std::vector<Edge>{list.edges[0]}));
            EXPECT_THROW(matching.barrier(), kelpor::Error);

            // Asserted, not expected, because the values kept below are meaningful only after a
            // completed run.
            ASSERT_TRUE(matching.run([] { return true; }));
            const std::vector<Edge> matched = matching.matchedEdges();
            const std::vector<std::uint32_t> barrier = matching.barrier();
            const std::vector<std::uint64_t> stats = fieldsOf(matching.stats());
            // Now there is a finished result to lose: the stopped run must leave its edges,
            // barrier and counts in place and not fall back to the start.
            EXPECT_FALSE(matching.run(stopping));
            EXPECT_EQ(matching.matchedEdges(), matched);
            EXPECT_EQ(matching.barrier(), barrier);
            EXPECT_EQ(fieldsOf(matching.stats()), stats);
            EXPECT_EQ(resultViolation(list, matching), "");
        }
    }
}

TEST(LibraryMatching, QueriesBeforeRunSeeTheStartAndNoBarrier) {
    const kelpor::Graph graph(4, {{0, 1}, {1, 2}, {2, 3}});
    const kelpor::Matching matching(graph, {.start = {{2, 1}}});
    EXPECT_EQ(matching.size(), 1u);
    EXPECT_EQ(matching.mate(1), 2u);
    EXPECT_EQ(matching.mate(0), std::nullopt);
    // The start was given as (2, 1) but comes back with the smaller end first.
    EXPECT_EQ(matching.matchedEdges(), (std::vector<Edge>{{1, 2}}));
    EXPECT_THROW(matching.barrier(), kelpor::Error);
    // Vertex 4 is one past the last. That is an error, while a free vertex such as 0 is an
    // ordinary answer without a mate.
    EXPECT_THROW(matching.mate(4), kelpor::Error);

    const kelpor::Matching unstarted(graph);
    for (std::uint32_t v = 0; v < 4; ++v) EXPECT_EQ(unstarted.mate(v), std::nullopt) << "vertex " << v;
    EXPECT_THROW(unstarted.mate(4), kelpor::Error);
    // The braces matter: with Graph() in their place the line would declare a function and not an
    // object.
    const kelpor::Matching empty(kelpor::Graph{});
    EXPECT_THROW(empty.mate(0), kelpor::Error);
    EXPECT_EQ(empty.size(), 0u);
}

// A run enlarges the start: every vertex it matched stays matched, and a
// maximum start comes back as it was.
TEST(LibraryMatching, RunsEnlargeTheStartingMatching) {
    for (std::uint64_t seed = 1; seed <= 100; ++seed) {
        std::mt19937_64 random(seed);
        const kelpor::testing::EdgeList list = kelpor::testing::randomGraph(kelpor::testing::Shape::OddCycleChain, 80, random);
        const kelpor::Graph graph = graphOf(list);
        std::vector<Edge> greedy;
        std::vector<bool> taken(list.vertexCount);
        for (auto [u, v] : list.edges) {
            // Loops and used vertices are skipped because a start containing them would be
            // refused. The coin comes last and leaves out about half of the usable edges, so the
            // start is usually not maximum and the run has something to add.
            if (u == v || taken[u] || taken[v] || random() % 2 == 0) continue;
            taken[u] = taken[v] = true;
            greedy.emplace_back(u, v);
        }
        for (Method method : kMethods) {
            SCOPED_TRACE(std::string(methodName(method)) + ", seed " + std::to_string(seed));
            kelpor::Matching matching(graph, {.method = method, .start = greedy});
            matching.run();
            ASSERT_EQ(matching.size(), kelpor::testing::oracleMatchingSize(list)) << list.toFileText();
            ASSERT_EQ(resultViolation(list, matching), "");
            // Augmenting along a path may give a vertex another partner but never frees it, so
            // only having a mate is required, not having the same one.
            for (auto [u, v] : greedy) ASSERT_TRUE(matching.mate(u) && matching.mate(v));

            // The other method gets the finished matching as its start. As that is maximum there
            // is nothing to augment, and the very same edges must come back, not just as many.
            kelpor::Matching again(graph, {.method = method == Method::Mv ? Method::Auto : Method::Mv,
                                           .start = matching.matchedEdges()});
            again.run();
            ASSERT_EQ(again.matchedEdges(), matching.matchedEdges());
        }
    }
}

struct StartCase {
    const char* name;
    std::vector<Edge> start;
    const char* message;
};

TEST(LibraryMatching, AStartThatIsNoMatchingNamesWhatBreaksIt) {
    // Vertex 3 has a loop and vertex 4 has no edge at all, so the cases can tell a loop of the
    // graph from one that is no edge, and a missing edge from a missing vertex.
    const kelpor::Graph graph(5, {{0, 1}, {1, 2}, {2, 3}, {3, 3}});
    // The wording also pins the order of the checks. (4, 4) is reported as a loop although it is
    // no edge either, and in (2, 1) both ends are already used but the first one, 2, is named.
    const StartCase cases[] = {
        {"a vertex out of range", {{0, 1}, {2, 5}}, "start edge 1 (2, 5): vertex 5 is not below the vertex count 5"},
        {"a first end out of range", {{7, 0}}, "start edge 0 (7, 0): vertex 7 is not below the vertex count 5"},
        {"a loop of the graph", {{3, 3}}, "start edge 0 (3, 3): a loop matches no vertex"},
        {"a loop of no edge", {{0, 1}, {4, 4}}, "start edge 1 (4, 4): a loop matches no vertex"},
        {"a vertex twice", {{0, 1}, {2, 3}, {2, 1}},
         "start edge 2 (2, 1): vertex 2 is already in start edge 1 (2, 3)"},
        {"a vertex twice, as the second end", {{0, 1}, {2, 1}},
         "start edge 1 (2, 1): vertex 1 is already in start edge 0 (0, 1)"},
        {"no edge of the graph", {{1, 2}, {3, 4}}, "start edge 1 (3, 4) is not an edge of the graph"},
        {"two ends that each have edges elsewhere", {{0, 2}}, "start edge 0 (0, 2) is not an edge of the graph"},
        {"a pair the other way round is an edge", {{1, 0}, {4, 2}}, "start edge 1 (4, 2) is not an edge of the graph"},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // The constructor itself has to refuse the start; no run is needed to find the fault.
            kelpor::Matching matching(graph, {.start = c.start});
            ADD_FAILURE() << "accepted";
        } catch (const kelpor::Error& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

// The letters of the Gallai-Edmonds decomposition: D for vertices that some maximum matching
// leaves free, A for their neighbours outside D, C for the rest. On the path 0-1-2 the letters are
// D, A, D.
char letterOf(kelpor::Status status) {
    return status == kelpor::Status::Even ? 'D' : status == kelpor::Status::Odd ? 'A' : 'C';
}

TEST(LibraryClasses, FollowTheDefinitionOnSeededGraphs) {
    for (std::uint64_t seed = 1; seed <= 240; ++seed) {
        std::mt19937_64 random(seed);
        const kelpor::testing::Shape shape = kelpor::testing::kAllShapes[seed % std::size(kelpor::testing::kAllShapes)];
        const kelpor::testing::EdgeList list = kelpor::testing::randomGraph(shape, 24, random);
        // The classes belong to the graph and not to the matching found, so one expected text
        // serves both methods even where they match different edges.
        const std::string expected = kelpor::testing::classesByDefinition(list);
        const kelpor::Graph graph = graphOf(list);
        for (Method method : kMethods) {
            kelpor::Matching matching(graph, {.method = method, .start = {}});
            matching.run();
            std::string letters;
            // One letter for each vertex in number order, so the position of a difference is the
            // vertex that is wrong.
            for (std::uint32_t v = 0; v < list.vertexCount; ++v) letters += letterOf(matching.status(v));
            ASSERT_EQ(letters, expected) << methodName(method) << ", classes by vertex (seed " << seed << ")\n"
                                         << list.toFileText();
        }
    }
}

TEST(LibraryClasses, NeedACompletedRunAndAVertex) {
    const kelpor::Graph graph(4, {{0, 1}, {1, 2}, {2, 3}, {3, 1}});
    // A start is given on purpose: holding a matching is not enough for status(), only a completed
    // run is.
    kelpor::Matching matching(graph, {.start = {{0, 1}}});
    try {
        matching.status(0);
        ADD_FAILURE() << "a class before run()";
    } catch (const kelpor::Error& error) {
        EXPECT_STREQ(error.what(), "status(): run() has not completed");
    }
    matching.run();
    // The edges 0-1 and 2-3 match all four vertices. With no free vertex to search from, nothing
    // is reached as even or odd.
    EXPECT_EQ(matching.status(0), kelpor::Status::Unreached);
    EXPECT_EQ(matching.status(1), kelpor::Status::Unreached);
    try {
        matching.status(4);
        ADD_FAILURE() << "a class of vertex 4";
    } catch (const kelpor::Error& error) {
        EXPECT_STREQ(error.what(), "vertex 4 is not below the vertex count 4");
    }
}

TEST(LibraryMatching, MatchedEdgeIdsTellParallelEdgesApart) {
    // Edges 1 and 2 join 0 and 1, 3 and 4 join 2 and 3; 0 is a loop.
    const kelpor::Graph graph(4, {{0, 0}, {1, 0}, {0, 1}, {3, 2}, {2, 3}});
    // A start names pairs of vertices and not indices, so the library has to choose among parallel
    // edges. The loop at index 0 makes a numbering that skipped loops visible: it would give 0 and
    // 2.
    const kelpor::Matching started(graph, {.start = {{0, 1}, {2, 3}}});
    EXPECT_EQ(started.matchedEdgeIds(), (std::vector<std::uint64_t>{1, 3})) << "the lowest index of each pair";
    kelpor::Matching matching(graph, {.method = Method::Mv, .start = {}});
    matching.run();
    EXPECT_EQ(matching.matchedEdgeIds(), (std::vector<std::uint64_t>{1, 3}));
    // A loop can match nothing, so a run on this graph completes with no ids at all.
    const kelpor::Graph loopOnly(1, {{0, 0}});
    kelpor::Matching none(loopOnly);
    none.run();
    EXPECT_EQ(none.matchedEdgeIds(), (std::vector<std::uint64_t>{}));
}

TEST(LibraryGraph, EdgesKeepTheirOrderAndOrientation) {
    const kelpor::Graph graph(3, {{2, 1}, {0, 0}, {2, 1}});
    ASSERT_EQ(graph.vertexCount(), 3u);
    ASSERT_EQ(graph.edgeCount(), 3u);
    // Unlike matchedEdges(), edge() gives the ends as they were passed in, so (2, 1) is not turned
    // round.
    EXPECT_EQ(graph.edge(0), (Edge{2, 1}));
    EXPECT_EQ(graph.edge(1), (Edge{0, 0}));
    EXPECT_THROW(graph.edge(3), kelpor::Error);
}

TEST(LibraryGraph, MovingLeavesAnEmptyGraph) {
    kelpor::Graph from(3, {{0, 1}, {1, 2}});
    const kelpor::Graph to(std::move(from));
    EXPECT_EQ(to.edgeCount(), 2u);
    // C++ itself promises little about an object moved from; the library's promise is stronger, a
    // valid empty graph that answers queries and can even be matched.
    EXPECT_EQ(from.vertexCount(), 0u);
    EXPECT_EQ(from.edgeCount(), 0u);
    EXPECT_THROW(from.edge(0), kelpor::Error);
    kelpor::Matching ofEmpty(from);
    ofEmpty.run();
    EXPECT_EQ(ofEmpty.size(), 0u);
    EXPECT_THROW(ofEmpty.mate(0), kelpor::Error);
}

TEST(LibraryGraph, BadCountsAndEndsAreRefused) {
    const struct {
        const char* name;
        std::uint64_t vertexCount;
        // The cases with a bad vertex count have no edges, so only the count can be what is
        // refused.
        std::vector<Edge> edges;
        const char* message;
        std::uint64_t edgeCount = 0;  // when not 0, the count given instead of the edges' own
    } cases[] = {
        {"an end at n", 3, {{0, 1}, {2, 3}}, "edge 1 (2, 3): vertex 3 is not below the vertex count 3"},
        {"an edge in an empty graph", 0, {{0, 0}}, "edge 0 (0, 0): vertex 0 is not below the vertex count 0"},
        {"too many vertices", std::uint64_t{1} << 31, {}, "the vertex count 2147483648 is above 2147483647"},
        // Read as 64 bits signed, 2^63 would be negative.
        {"2^63 vertices", std::uint64_t{1} << 63, {}, "the vertex count 9223372036854775808 is above 2147483647"},
        {"2^63 edges", 3, {{0, 1}}, "the edge count 9223372036854775808 is above 2147483647", std::uint64_t{1} << 63},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // In the last case only one edge lies behind the pointer, so the huge count has to be
            // refused before the edges are read. An edgeCount of 0 stands for the edges' own
            // count.
            kelpor::Graph graph(c.vertexCount, c.edges.data(), c.edgeCount != 0 ? c.edgeCount : c.edges.size());
            ADD_FAILURE() << "accepted";
        } catch (const kelpor::Error& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

class LibraryRead : public ::testing::Test {
protected:
    // Runs after each test, also after one that wrote nothing: remove_all() does not treat a
    // missing folder as an error.
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string write(const std::string& name, const std::string& text) {
        std::filesystem::create_directories(folder_);
        const std::string path = (folder_ / name).string();
        // The stream is a temporary, so it is closed and its text written out at the end of this
        // statement, before the caller opens the path.
        std::ofstream(path) << text;
        return path;
    }

    // The process id keeps test programs running at the same time out of each other's folders, as
    // each removes its own whole folder at the end.
    const std::filesystem::path folder_ = std::filesystem::temp_directory_path() /
                                          ("kelpor-library-test-" + std::to_string(::getpid()));
};

TEST_F(LibraryRead, EveryFormatOfTheSameGraphGivesTheSameEdges) {
    // The path is relative, so the tests have to be started in the folder that holds examples and
    // fuzz.
    const kelpor::Graph grf = kelpor::Graph::read("examples/two-pentagons.grf");
    for (const char* path : {"examples/two-pentagons.dimacs", "examples/two-pentagons.mtx"}) {
        SCOPED_TRACE(path);
        const kelpor::Graph other = kelpor::Graph::read(path);
        ASSERT_EQ(other.vertexCount(), grf.vertexCount());
        ASSERT_EQ(other.edgeCount(), grf.edgeCount());
        for (std::uint64_t k = 0; k < grf.edgeCount(); ++k) {
            const auto [u, v] = other.edge(k);
            const auto [a, b] = grf.edge(k);
            // A format may swap the two ends of an edge, but the edges must come in the same
            // order, as edge k is compared with edge k.
            EXPECT_TRUE((u == a && v == b) || (u == b && v == a)) << "edge " << k;
        }
    }
}

TEST_F(LibraryRead, GzipAndPlainEdgeListsReadAsTheCommandsReadThem) {
    const kelpor::Graph grf = kelpor::Graph::read("examples/two-pentagons.grf");
    const kelpor::Graph packed = kelpor::Graph::read("fuzz/seeds/two-pentagons.grf.gz");
    ASSERT_EQ(packed.edgeCount(), grf.edgeCount());
    // Stricter than the comparison across formats: the packed graph must agree in the orientation
    // of its edges too.
    for (std::uint64_t k = 0; k < grf.edgeCount(); ++k) EXPECT_EQ(packed.edge(k), grf.edge(k)) << "edge " << k;

    // An edge list has no header, so the 3 vertices follow from the highest number, 2. The text
    // also covers a comment line and a third column, which must not disturb the edge.
    const kelpor::Graph list = kelpor::Graph::read(write("graph.txt", "# a path\n0 1\n1 2 0.5\n"), kelpor::Format::Edges);
    EXPECT_EQ(list.vertexCount(), 3u);
    ASSERT_EQ(list.edgeCount(), 2u);
    EXPECT_EQ(list.edge(1), (Edge{1, 2}));
}

TEST_F(LibraryRead, AnAskedFormatOverridesTheName) {
    // The text is DIMACS under a name ending in .grf. That format numbers from 1, so its edge 1 2
    // is read as (0, 1).
    const std::string path = write("graph.grf", "p edge 2 1\ne 1 2\n");
    const kelpor::Graph graph = kelpor::Graph::read(path, kelpor::Format::Dimacs);
    EXPECT_EQ(graph.edge(0), (Edge{0, 1}));
}

TEST_F(LibraryRead, FailuresCarryThePathAndTheReadersMessage) {
    const struct {
        const char* name;
        const char* file;
        const char* text;
        // A null message means that only the path in front is compared. The other texts keep the
        // file's own numbering from 1, so vertex 5 is reported as 5.
        const char* message;
    } cases[] = {
        {"grf vertex out of range", "bad.grf", "p 3 2\na 1 2\na 2 5\n", "Vertex 5 out of range"},
        {"grf edge with a zero end", "zero.grf", "p 3 1\na 0 2\n", "Edge with problem <0, 2>"},
        {"dimacs bad line", "bad.dimacs", "p edge 3 1\ne 1 x\n", "line 2: expected \"e <u> <v>\" or \"e <u> <v> <weight>\""},
        {"mtx not square", "bad.mtx", "%%MatrixMarket matrix coordinate pattern general\n2 3 1\n1 2\n", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = write(c.file, c.text);
        try {
            kelpor::Graph::read(path);
            ADD_FAILURE() << "accepted";
        } catch (const kelpor::Error& error) {
            const std::string what = error.what();
            // A search backwards from position 0 can only match at the very beginning, so this
            // tests that the message starts with the path.
            EXPECT_EQ(what.rfind(path + ": ", 0), 0u) << what;
            if (c.message != nullptr) {
                EXPECT_EQ(what, path + ": " + c.message);
            }
        }
    }
    try {
        // Only part of this message is compared, so the test does not depend on the words around
        // it.
        kelpor::Graph::read((folder_ / "missing.grf").string());
        ADD_FAILURE() << "a missing file was read";
    } catch (const kelpor::Error& error) {
        EXPECT_NE(std::string(error.what()).find("cannot open the file"), std::string::npos) << error.what();
    }
}

}  // namespace
