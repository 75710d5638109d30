// The fast method's watch over the build of its adjacency: a build it
// stops leaves no graph, and every run after it ends at once with nothing
// matched, as a run stopped before its first search, never as a complete one.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/FastMatching.h"
#include "engine/RunMatching.h"

namespace kelpor::testing {
namespace {

// Two stars with joined centres, 1-based: the maximum matching has two edges.
constexpr std::uint32_t kVertices = 7;
const std::vector<std::uint32_t> kEnds = {1, 3, 1, 4, 2, 5, 2, 6, 2, 7, 1, 2};
constexpr std::uint64_t kEdges = 6;
const std::vector<FastMatching::Edge> kStart = {{0, 2}};

// Says stop at question `stopAt` (0: never); counts the questions and
// those that did not say what the build knows: phase 0, nothing matched,
// every vertex free.
struct CountingWatch {
    std::uint64_t stopAt = 0;
    std::uint64_t asked = 0;
    std::uint64_t wrongProgress = 0;

    FastMatching::KeepGoing keepGoing() {
        return [this](const FastProgress& progress) {
            if (progress.phase != 0 || progress.matched != 0 || progress.freeLeft != kVertices) ++wrongProgress;
            return ++asked != stopAt;
        };
    }
};

FastMatching built(bool consuming, CountingWatch& watch) {
    if (!consuming) return FastMatching(kVertices, kEnds.data(), kEdges, 1, watch.keepGoing());
    std::vector<std::uint32_t> ends = kEnds;
    return FastMatching(kVertices, ends.data(), kEdges, 1, FastMatching::ConsumeEnds{}, watch.keepGoing());
}

void expectNothingMatched(const FastMatching& matching, const std::string& where) {
    EXPECT_FALSE(matching.complete()) << where << ": a run on no graph claimed a proof";
    EXPECT_EQ(matching.size(), 0u) << where;
    EXPECT_TRUE(matching.matchedEdges().empty()) << where;
    for (std::uint32_t v = 0; v < kVertices; ++v) {
        EXPECT_EQ(matching.mate(v), FastMatching::kNone) << where << ": vertex " << v;
    }
}

std::string whereOf(bool consuming, std::uint64_t stopAt) {
    return std::string(consuming ? "ends taken apart" : "ends kept") + ", stop at question " + std::to_string(stopAt);
}

TEST(WatchedBuild, EveryRunAfterAStoppedBuildIsIncompleteAndEmpty) {
    for (const bool consuming : {false, true}) {
        CountingWatch unstopped;
        built(consuming, unstopped);
        ASSERT_GT(unstopped.asked, 0u) << "the build never asked";
        EXPECT_EQ(unstopped.wrongProgress, 0u) << "the build reported a progress of its own";
        for (std::uint64_t stopAt = 1; stopAt <= unstopped.asked; ++stopAt) {
            const std::string where = whereOf(consuming, stopAt);
            CountingWatch watch{stopAt};
            FastMatching matching = built(consuming, watch);
            EXPECT_EQ(watch.asked, stopAt) << where << ": asked again after saying stop";
            std::uint64_t runAsked = 0;
            matching.run({}, kStart, [&runAsked](const FastProgress&) {
                ++runAsked;
                return true;
            });
            EXPECT_EQ(runAsked, 0u) << where << ": the run went on after the stopped build";
            expectNothingMatched(matching, where + ", first run");
            matching.run();
            expectNothingMatched(matching, where + ", second run");
        }
    }
}

TEST(WatchedBuild, OneThatNeverSaysStopLetsTheRunEnd) {
    for (const bool consuming : {false, true}) {
        CountingWatch watch;
        FastMatching matching = built(consuming, watch);
        const std::uint64_t asked = watch.asked;
        matching.run({}, kStart);
        EXPECT_TRUE(matching.complete());
        EXPECT_EQ(matching.size(), 2u);
        EXPECT_EQ(watch.asked, asked) << "the build's watch was asked by the run";
    }
}

// The watch of a run stops its build as well, and the run is then reported
// as one the watch stopped: no matching, no barrier, the ends let go once.
TEST(WatchedBuild, RunMatchingReportsAStopInTheBuildAsAStoppedRun) {
    for (const bool consuming : {false, true}) {
        std::vector<std::uint32_t> ends = kEnds;
        std::uint64_t asked = 0;
        int builtCalls = 0;
        RunSetup setup;
        setup.start = kStart;
        setup.keepGoing = [&asked](const FastProgress&) { return ++asked > 1; };
        setup.built = [&builtCalls] { ++builtCalls; };
        const RunEdges edges{kVertices, ends.data(), kEdges, consuming ? ends.data() : nullptr};
        const RunResult result = runMatching(edges, setup);
        const std::string where = consuming ? "ends taken apart" : "ends kept";
        EXPECT_FALSE(result.complete) << where;
        EXPECT_TRUE(result.matched.empty()) << where;
        EXPECT_TRUE(result.barrier.empty()) << where;
        EXPECT_EQ(asked, 1u) << where;
        EXPECT_EQ(builtCalls, 1) << where;
    }
}

}  // namespace
}  // namespace kelpor::testing
