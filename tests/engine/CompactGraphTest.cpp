// The fast method's adjacency, built on one thread and on several, with
// the edge list kept or taken apart: each list the vertex's distinct
// neighbours, in the edges' order on one thread and in the same order on
// any number of threads above one; and a watch that stops the build. Also
// run under ThreadSanitizer.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/CompactGraph.h"

namespace kelpor::testing {
namespace {

// Random and star-shaped edge lists are built by compact-graph calls with varying thread counts,
// and the resulting adjacency is turned back into pairs of original vertex numbers. Those pairs
// are compared with answers worked out from the edge list alone by sorting, once as a set and once
// in order. Builds on several threads are compared with a two-thread build instead. The watch
// tests first run a build to its end to count its questions, then repeat it with a stop at chosen
// question numbers.
struct EdgeInput {
    // Bounds the numbers that may appear in `ends`, not how many do appear: the sparse cases leave
    // most of the range without an edge.
    std::uint32_t vertexCount = 0;
    std::vector<std::uint32_t> ends;  // 1-based, two per edge
};

// `edges` edges between `used` numbers spread over 1 .. n, with loops and
// repeats among them.
EdgeInput scattered(std::uint32_t n, std::uint32_t used, std::uint32_t edges, std::uint32_t seed) {
    // The standard fixes the output of mt19937 for a given seed, so calling a case's generator
    // again in another test gives the same graph.
    std::mt19937 random(seed);
    EdgeInput input{n, {}};
    // Spreads the draws evenly with a step of n / used. With n = 200000 and used = 100000 the step
    // is 2, so the numbers are 1, 3, .. 199999. `used` must lie in 1 .. n: zero would divide by
    // zero, and a larger value makes the step 0 and every number 1.
    const auto number = [&] { return static_cast<std::uint32_t>(random() % used) * (n / used) + 1; };
    for (std::uint32_t k = 0; k < edges; ++k) {
        const std::uint32_t u = number();
        // Every 97th edge, from the first on, is a loop.
        const std::uint32_t v = k % 97 == 0 ? u : number();
        input.ends.insert(input.ends.end(), {u, v});
        // The repeat is written the other way round, so duplicates have to be recognised across
        // directions. It comes on top of `edges`, so the list holds more pairs than asked for. At
        // k = 0 and k = 3007 the repeated edge is itself a loop.
        if (k % 31 == 0) input.ends.insert(input.ends.end(), {v, u});
    }
    return input;
}

// Vertex 1 joined to every other: one list that every thread writes to.
EdgeInput star(std::uint32_t n) {
    EdgeInput input{n, {}};
    // The centre stands second in each pair, so its long list is filled entirely from second ends.
    for (std::uint32_t v = 2; v <= n; ++v) input.ends.insert(input.ends.end(), {v, 1});
    return input;
}

struct BuildCase {
    const char* name;
    // Makes the graph only when a test asks for it, so the table itself stays small and the large
    // inputs need not all be in memory together.
    std::function<EdgeInput()> input;
};

const BuildCase kCases[] = {
    {"every number used, loops and repeats", [] { return scattered(100000, 100000, 400000, 1); }},
    {"half the numbers used", [] { return scattered(200000, 100000, 400000, 2); }},
    {"a number in a hundred used", [] { return scattered(100000000, 1000000, 300000, 3); }},
    {"a star", [] { return star(300000); }},
    {"too few edges for a second thread", [] { return scattered(1000, 1000, 3000, 4); }},
    {"no edge", [] { return EdgeInput{10, {}}; }},
};

// Each edge's two directions once, loops left out, by 0-based number.
std::vector<std::pair<std::uint32_t, std::uint32_t>> directionsOf(const EdgeInput& input) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> directions;
    // Written as k + 1 < size so that an empty list ends the loop at once; size() - 1 would wrap
    // round to a huge number.
    for (std::size_t k = 0; k + 1 < input.ends.size(); k += 2) {
        const std::uint32_t u = input.ends[k] - 1;
        const std::uint32_t v = input.ends[k + 1] - 1;
        if (u == v) continue;
        directions.emplace_back(u, v);
        directions.emplace_back(v, u);
    }
    // unique drops only adjacent equals, so the sort must come first. Edges 1-2 and 2-1 give
    // (0,1), (1,0), (1,0), (0,1), of which (0,1) and (1,0) remain.
    std::sort(directions.begin(), directions.end());
    directions.erase(std::unique(directions.begin(), directions.end()), directions.end());
    return directions;
}

// Copies the slice of `targets` from offsets[c] up to offsets[c + 1], so c must be below the
// graph's count. The entries are compact numbers, which callers map through originalOf before
// comparing them with input.
std::vector<std::uint32_t> listOf(const CompactGraph& graph, std::uint32_t c) {
    return {graph.targets.begin() + graph.offsets[c], graph.targets.begin() + graph.offsets[c + 1]};
}

CompactGraph build(const EdgeInput& input, unsigned threads, bool consuming, const BuildWatch& watch = {}) {
    const std::uint64_t m = input.ends.size() / 2;
    if (!consuming) return buildCompactGraph(input.vertexCount, input.ends.data(), m, threads, watch);
    // The consuming build gets a writable pointer, so it works on a copy: callers reuse the same
    // input for further builds. The copy is gone once this function returns.
    std::vector<std::uint32_t> copy = input.ends;
    return buildCompactGraphConsuming(input.vertexCount, copy.data(), m, threads, 0, watch);
}

// Each vertex's neighbours in the order their edges first name them, as
// (vertex, neighbour) in the vertices' order.
std::vector<std::pair<std::uint32_t, std::uint32_t>> neighboursInEdgeOrder(const EdgeInput& input) {
    struct Direction {
        std::uint32_t owner, other;
        // Index of the edge's first end in `ends`. It grows with the edges' order, and both
        // directions of an edge share it.
        std::size_t at;
    };
    std::vector<Direction> directions;
    for (std::size_t k = 0; k + 1 < input.ends.size(); k += 2) {
        const std::uint32_t u = input.ends[k] - 1;
        const std::uint32_t v = input.ends[k + 1] - 1;
        if (u == v) continue;
        directions.push_back({u, v, k});
        directions.push_back({v, u, k});
    }
    // Putting `at` last makes the earliest naming of each pair the first of its group, which is
    // the one unique keeps.
    const auto byPair = [](const Direction& a, const Direction& b) {
        return std::tie(a.owner, a.other, a.at) < std::tie(b.owner, b.other, b.at);
    };
    std::sort(directions.begin(), directions.end(), byPair);
    const auto samePair = [](const Direction& a, const Direction& b) { return a.owner == b.owner && a.other == b.other; };
    directions.erase(std::unique(directions.begin(), directions.end(), samePair), directions.end());
    // Restores the edges' order within each owner. Edges 1-3, 1-2, 3-1 give owner 0 the neighbours
    // 2 at 0, 1 at 2 and 2 at 4; the last is dropped as a repeat, leaving 2, 1. No two entries tie
    // here, because with loops left out the two directions of an edge have different owners, so an
    // unstable sort is enough.
    std::sort(directions.begin(), directions.end(),
              [](const Direction& a, const Direction& b) { return std::tie(a.owner, a.at) < std::tie(b.owner, b.at); });
    std::vector<std::pair<std::uint32_t, std::uint32_t>> lists;
    for (const Direction& d : directions) lists.emplace_back(d.owner, d.other);
    return lists;
}

std::string whereOf(const BuildCase& c, unsigned threads, bool consuming) {
    return std::string(c.name) + ", " + std::to_string(threads) + " threads" + (consuming ? ", ends taken apart" : "");
}

TEST(CompactGraph, ListsAreEachVertexsNeighboursOnce) {
    for (const BuildCase& c : kCases) {
        const EdgeInput input = c.input();
        for (const unsigned threads : {1u, 5u}) {
            const CompactGraph graph = build(input, threads, false);
            const std::string where = whereOf(c, threads, false);
            // Has to hold before listOf is used, since that reads offsets[k + 1]. A graph with no
            // compact vertices must still have one offset.
            ASSERT_EQ(graph.offsets.size(), std::uint64_t{graph.count} + 1) << where;
            std::vector<std::pair<std::uint32_t, std::uint32_t>> directions;
            for (std::uint32_t k = 0; k < graph.count; ++k) {
                const std::uint32_t v = graph.originalOf[k];
                ASSERT_LT(v, input.vertexCount) << where << ": compact vertex " << k << " has no number";
                if (k > 0) {
                    // Strictly rising numbers also rule out two compact vertices standing for the
                    // same original one.
                    ASSERT_LT(graph.originalOf[k - 1], v) << where << ": numbers out of order at " << k;
                }
                for (std::uint32_t w : listOf(graph, k)) directions.emplace_back(v, graph.originalOf[w]);
            }
            // Taken before duplicates are removed. Comparing only the cleaned pairs with the
            // expected ones would hide a neighbour listed twice.
            const std::size_t listed = directions.size();
            std::sort(directions.begin(), directions.end());
            directions.erase(std::unique(directions.begin(), directions.end()), directions.end());
            EXPECT_EQ(directions.size(), listed) << where << ": a neighbour listed twice";
            EXPECT_TRUE(directions == directionsOf(input)) << where << ": the lists are not the edges";
        }
    }
}

TEST(CompactGraph, OnOneThreadEachListKeepsTheEdgesOrder) {
    for (const BuildCase& c : kCases) {
        const EdgeInput input = c.input();
        const std::vector<std::pair<std::uint32_t, std::uint32_t>> expected = neighboursInEdgeOrder(input);
        for (const bool consuming : {false, true}) {
            const CompactGraph graph = build(input, 1, consuming);
            std::vector<std::pair<std::uint32_t, std::uint32_t>> listed;
            // `listed` is deliberately left unsorted, as its order is what is tested. It can match
            // the expected pairs only if compact vertices rise by original number, since those are
            // grouped by ascending owner.
            for (std::uint32_t k = 0; k < graph.count; ++k) {
                for (std::uint32_t w : listOf(graph, k)) listed.emplace_back(graph.originalOf[k], graph.originalOf[w]);
            }
            EXPECT_TRUE(listed == expected) << whereOf(c, 1, consuming) << ": the lists are not in the edges' order";
        }
    }
}

TEST(CompactGraph, IsTheSameOnAnyThreadsAboveOneAndWithTheEndsTakenApart) {
    for (const BuildCase& c : kCases) {
        const EdgeInput input = c.input();
        // The reference for all the builds below. One thread is left out because its lists may be
        // ordered differently; two threads are built again in the loop, which also checks that a
        // repeated build gives the same result.
        const CompactGraph two = build(input, 2, false);
        for (const unsigned threads : {2u, 3u, 5u}) {
            for (const bool consuming : {false, true}) {
                const CompactGraph other = build(input, threads, consuming);
                const std::string where = whereOf(c, threads, consuming);
                ASSERT_EQ(other.count, two.count) << where;
                // The form of std::equal with both ends given also compares the lengths, so a
                // shorter or longer array fails rather than being read past its end.
                ASSERT_TRUE(std::equal(two.offsets.begin(), two.offsets.end(), other.offsets.begin(),
                                       other.offsets.end()))
                    << where << ": the lists differ in length from those of two threads";
                ASSERT_TRUE(std::equal(two.targets.begin(), two.targets.end(), other.targets.begin(),
                                       other.targets.end()))
                    << where << ": the lists differ in content or order from those of two threads";
                for (std::uint32_t k = 0; k < two.count; ++k) {
                    ASSERT_EQ(other.originalOf[k], two.originalOf[k]) << where << ": compact vertex " << k;
                }
            }
        }
    }
}

// ---- the watch -----------------------------------------------------------------

// One graph for each way of numbering the vertices, each large enough for
// four threads in every stage, and one with numbers enough for several
// threads to number them.
const BuildCase kWatchedCases[] = {
    {"every number used", [] { return scattered(100000, 100000, 300000, 5); }},
    {"every number used, numbered in several blocks", [] { return scattered(200000, 200000, 800000, 8); }},
    {"half the numbers used", [] { return scattered(200000, 100000, 300000, 6); }},
    {"a number in a hundred used", [] { return scattered(10000000, 100000, 300000, 7); }},
};

// Asks every few items, so that small graphs see questions inside each
// stage and the other threads look for a stop often. Says stop at question
// `stopAt` (0: never), and counts the questions.
BuildWatch countingWatch(std::uint64_t stopAt, std::uint64_t& asked) {
    BuildWatch watch;
    // `asked` is captured by reference, so the caller's counter must outlive the watch. It is a
    // plain integer, so questions must not come from two threads at once. Only question `stopAt`
    // gets false: with stopAt = 2 the answers are true, false, and true again if a third were
    // asked, which would show in the count. Counting starts at 1, so 0 never matches.
    watch.keepGoing = [stopAt, &asked] { return ++asked != stopAt; };
    watch.itemsPerQuestion = 5000;
    watch.itemsPerLook = 300;
    return watch;
}

bool sameLists(const CompactGraph& a, const CompactGraph& b) {
    // Comes first so that the loop may index both originalOf arrays up to the same count.
    if (a.count != b.count) return false;
    for (std::uint32_t k = 0; k < a.count; ++k) {
        if (a.originalOf[k] != b.originalOf[k]) return false;
    }
    return std::equal(a.offsets.begin(), a.offsets.end(), b.offsets.begin(), b.offsets.end()) &&
           std::equal(a.targets.begin(), a.targets.end(), b.targets.begin(), b.targets.end());
}

// Stops at the first question, before any stage; at the second, inside
// the first; in the middle; and at the last question of a build that is
// never stopped.
TEST(CompactGraphWatch, StopsAtTheQuestionThatSaysStopAndIsAskedNoMore) {
    for (const BuildCase& c : kWatchedCases) {
        const EdgeInput input = c.input();
        for (const unsigned threads : {1u, 4u}) {
            for (const bool consuming : {false, true}) {
                const std::string where = whereOf(c, threads, consuming);
                std::uint64_t questions = 0;
                // A run that never stops gives the total number of questions, from which the
                // stopping points below are chosen.
                const CompactGraph unstopped = build(input, threads, consuming, countingWatch(0, questions));
                ASSERT_FALSE(unstopped.stopped) << where;
                // More than six also keeps the four stopping points apart: 7 questions give 1, 2,
                // 3 and 7, whereas 4 would give 2 twice.
                ASSERT_GT(questions, 6u) << where << ": too few questions inside the stages";
                // Stopping at the very last question works only if a repeated build asks as many
                // questions as the counted one, also on four threads.
                for (const std::uint64_t stopAt : {std::uint64_t{1}, std::uint64_t{2}, questions / 2, questions}) {
                    std::uint64_t asked = 0;
                    const CompactGraph graph = build(input, threads, consuming, countingWatch(stopAt, asked));
                    EXPECT_TRUE(graph.stopped) << where << ", stop at question " << stopAt << ": not reported";
                    // Fails both ways: a smaller count means the stop was never reached, a larger
                    // one that the build went on asking after it.
                    EXPECT_EQ(asked, stopAt) << where << ": asked again after saying stop";
                    // Even `offsets` must be empty, whereas a finished build has at least one
                    // entry there.
                    EXPECT_TRUE(graph.count == 0 && graph.originalOf.empty() && graph.offsets.empty() &&
                                graph.targets.empty())
                        << where << ", stop at question " << stopAt << ": a stopped build gave lists";
                }
            }
        }
    }
}

TEST(CompactGraphWatch, ThatNeverSaysStopGivesTheListsOfNoWatch) {
    for (const BuildCase& c : kWatchedCases) {
        const EdgeInput input = c.input();
        for (const unsigned threads : {1u, 4u}) {
            for (const bool consuming : {false, true}) {
                std::uint64_t asked = 0;
                const CompactGraph watched = build(input, threads, consuming, countingWatch(0, asked));
                // Both builds use the same thread count and the same way of passing the ends, so
                // the order within each list must agree as well as its content.
                EXPECT_TRUE(sameLists(watched, build(input, threads, consuming)))
                    << whereOf(c, threads, consuming) << ": the watch changed the lists";
            }
        }
    }
}

}  // namespace
}  // namespace kelpor::testing
