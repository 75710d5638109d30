// Both methods against an independent maximum matching on seeded random
// graphs of several shapes: the engine alone, and the fast method with its
// defaults, with the phases straight after the start, with the phases taking
// over part-way, with the passes straight after the start (from the start's
// matching and from the empty one), with the phases taking over after the
// first pass, without its start, with the greedy pass first, with the start
// in number order, and with passes tried at once (kept while they pay, or
// never). KELPOR_ORACLE_GRAPHS sets how
// many graphs there are in all (the long mode runs a million), each through
// every method.
#include <cstdlib>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "cli/checker/Checker.h"
#include "engine/Engine.h"
#include "engine/FastMatching.h"
#include "tests/support/TestGraphs.h"
#include "tests/support/TestEngine.h"

namespace kelpor::testing {
namespace {

std::uint64_t graphsPerShape(std::uint64_t fallback) {
    const char* text = std::getenv("KELPOR_ORACLE_GRAPHS");
    if (text == nullptr) return fallback;
    return std::strtoull(text, nullptr, 10) / std::size(kAllShapes) + 1;
}

enum class Role {
    EngineAlone,  // the Micali-Vazirani engine from the empty matching
    Defaults,     // the fast method with its default options
    PartWay,      // the fast method on a budget that runs out after a search or two
    PassesOnly,   // the fast method with passes straight after the start
    OnePass,      // the same, with a pass budget that runs out after the first pass
    Variant,      // the fast method with other options
    Components,   // the same, counting the free vertices of each component before the first search
    // The fast method on several threads, with threads even on tiny graphs:
    // every fourth graph, as starting threads for each costs far more than
    // the graph.
    Threaded,
};

struct Method {
    const char* name;
    Role role;
    FastOptions options;  // for the fast method
};

// The default budget lets the searches finish on all of these graphs; this
// one runs out after the first search or so on almost every graph that has
// a second one.
constexpr double kSmallBudget = 0.005;
// Any pass spends more than this.
constexpr double kOnePassBudget = 1e-12;

const Method kMethods[] = {
    {"mv", Role::EngineAlone, {}},
    {"auto", Role::Defaults, {}},
    {"auto, phases right after the start", Role::Variant, {.budgetFactor = 0.0, .passBudgetFactor = 0.0}},
    {"auto, phases part-way", Role::PartWay, {.budgetFactor = kSmallBudget, .passBudgetFactor = 0.0}},
    {"auto, passes right after the start", Role::PassesOnly, {.budgetFactor = 0.0}},
    {"auto, passes from the empty matching", Role::Variant, {.budgetFactor = 0.0, .karpSipserStart = false}},
    {"auto, phases after one pass", Role::OnePass, {.budgetFactor = 0.0, .passBudgetFactor = kOnePassBudget}},
    {"auto, no greedy start", Role::Variant, {.karpSipserStart = false}},
    {"auto, greedy pass first", Role::Variant, {.greedyDegree = 1e-9}},
    {"auto, numbered visits", Role::Variant, {.visitOrder = VisitOrder::Numbered}},
    {"auto, passes tried at once", Role::Variant, {.passSwitchFactor = 1e-9}},
    {"auto, passes tried at once, never kept", Role::Variant, {.passSwitchFactor = 1e-9, .passKeepFactor = 0}},
    {"auto, numbered breadth-first", Role::Variant, {.breadthOrder = BreadthOrder::Always}},
    {"auto, components counted at once", Role::Components, {.componentsAfter = 0}},
    {"auto, components counted at once, passes tried at once", Role::Components,
     {.passSwitchFactor = 1e-9, .componentsAfter = 0}},
    {"auto, numbered breadth-first, phases right after the start", Role::Variant,
     {.budgetFactor = 0.0, .passBudgetFactor = 0.0, .breadthOrder = BreadthOrder::Always}},
    {"auto, 2 threads", Role::Threaded, {.threads = 2, .leastPerThread = 1}},
    {"auto, 4 threads", Role::Threaded, {.threads = 4, .leastPerThread = 1}},
    {"auto, 4 threads, components counted at once", Role::Threaded,
     {.componentsAfter = 0, .threads = 4, .leastPerThread = 1}},
    {"auto, 4 threads, numbered breadth-first", Role::Threaded,
     {.breadthOrder = BreadthOrder::Always, .threads = 4, .leastPerThread = 1}},
    {"auto, all threads", Role::Threaded,
     {.threads = std::max(1u, std::thread::hardware_concurrency()), .leastPerThread = 1}},
};

std::string describe(const Method& method) {
    std::ostringstream text;
    text << method.name;
    if (method.role != Role::EngineAlone) {
        text << " (budgetFactor " << method.options.budgetFactor << ", passBudgetFactor "
             << method.options.passBudgetFactor << ", passSwitchFactor " << method.options.passSwitchFactor
             << ", passKeepFactor " << method.options.passKeepFactor << ", karpSipserStart "
             << (method.options.karpSipserStart ? "true" : "false") << ", greedyDegree "
             << method.options.greedyDegree << ", visitOrder "
             << (method.options.visitOrder == VisitOrder::Numbered ? "numbered" : "breadth") << ", breadthOrder "
             << (method.options.breadthOrder == BreadthOrder::Always ? "always" : "where paying") << ", threads "
             << method.options.threads << ")";
    }
    return text.str();
}

struct ShapeCase {
    Shape shape;
    std::uint32_t maxVertices;
};

void PrintTo(const ShapeCase& c, std::ostream* os) { *os << shapeName(c.shape) << ", up to " << c.maxVertices; }

class OracleTest : public ::testing::TestWithParam<ShapeCase> {};

// What a failing graph prints: the method, the seed and the graph.
struct Failure {
    const Method& method;
    const EdgeList& list;
    std::uint64_t seed;

    ::testing::AssertionResult operator()(const std::string& rule) const {
        return ::testing::AssertionFailure() << describe(method) << ": " << rule << " (seed " << seed << ", "
                                             << list.vertexCount << " vertices)\n" << list.toFileText();
    }
};

std::string sizeMismatch(std::size_t found, std::size_t expected) {
    return "matching of " + std::to_string(found) + " edges where " + std::to_string(expected) + " are possible";
}

// The engine: the flags must form a matching of the oracle's size that the
// independent checker accepts with its barrier, and a second run must
// change nothing.
::testing::AssertionResult engineMatchesOracle(const EdgeList& list, std::size_t expected, const Failure& failure) {
    OwnedGraph graph = graphFromEdges(list);
    engine().computeMaximumMatching(graph.get());
    if (std::string broken = matchingViolation(graph.get()); !broken.empty()) return failure(broken);
    const CheckResult checked = checkSolution(edgeListOf(graph.get()), certifiedSolution(graph.get()));
    if (!checked.ok) return failure("the checker rejects the matching or its barrier: " + checked.message);
    if (const std::size_t found = matchingSize(graph.get()); found != expected) {
        return failure(sizeMismatch(found, expected));
    }
    const auto before = matchedFlags(graph.get());
    engine().computeMaximumMatching(graph.get());
    if (matchedFlags(graph.get()) != before) return failure("a second run changed the matching");
    return ::testing::AssertionSuccess();
}

// The fast method: its queries must agree, the checker must accept its
// matching with its barrier, the size must be the oracle's, and the stages
// the options ask for must be the ones that ran.
::testing::AssertionResult fastMatchesOracle(const EdgeList& list, std::size_t expected, const Failure& failure,
                                             FastStats& stats) {
    const std::vector<std::uint32_t> ends = oneBasedEnds(list);
    FastMatching fast(list.vertexCount, ends.data(), list.edges.size());
    fast.run(failure.method.options);
    stats = fast.stats();
    if (std::string broken = fastQueryViolation(fast); !broken.empty()) return failure(broken);
    const CheckResult checked = checkSolution(list, fastSolution(fast));
    if (!checked.ok) return failure("the checker rejects the matching or its barrier: " + checked.message);
    if (fast.size() != expected) return failure(sizeMismatch(fast.size(), expected));
    if (failure.method.options.budgetFactor == 0 && stats.searches != 0) {
        return failure(std::to_string(stats.searches) + " searches ran with no budget for them");
    }
    if (failure.method.options.passBudgetFactor == 0 && stats.passes != 0) {
        return failure(std::to_string(stats.passes) + " passes ran with no budget for them");
    }
    if (!failure.method.options.karpSipserStart && stats.startMatched != 0) {
        return failure("the start matched " + std::to_string(stats.startMatched) + " edges though it was off");
    }
    return ::testing::AssertionSuccess();
}

TEST_P(OracleTest, EveryMethodReachesEdmondsSizeOnSeededGraphs) {
    const ShapeCase c = GetParam();
    const std::uint64_t count = graphsPerShape(600);
    std::uint64_t severalSearches = 0;  // graphs where the defaults ran more than one search
    std::uint64_t phasedPartWay = 0;    // graphs where the small budget ran out after some searches
    std::uint64_t severalPasses = 0;    // graphs where the passes alone took more than one pass
    std::uint64_t phasedAfterPass = 0;  // graphs where the phases took over after the first pass
    std::uint64_t meetingSearches = 0;  // graphs where the defaults ran a search from all free vertices
    std::uint64_t leftAlone = 0;        // graphs where a free vertex alone in its component had no search
    for (std::uint64_t k = 0; k < count; ++k) {
        const std::uint64_t seed = (static_cast<std::uint64_t>(c.shape) << 40) + k;
        std::mt19937_64 random(seed);
        // Mostly small graphs, where odd structure is dense; some large ones.
        const std::uint32_t limit = k % 10 == 9 ? c.maxVertices : std::min<std::uint32_t>(c.maxVertices, 40);
        const EdgeList list = randomGraph(c.shape, limit, random);
        const std::size_t expected = oracleMatchingSize(list);
        for (const Method& method : kMethods) {
            const Failure failure{method, list, seed};
            if (method.role == Role::EngineAlone) {
                ASSERT_TRUE(engineMatchesOracle(list, expected, failure));
                continue;
            }
            if (method.role == Role::Threaded && k % 4 != 0) continue;
            FastStats stats;
            ASSERT_TRUE(fastMatchesOracle(list, expected, failure, stats));
            if (method.role == Role::Defaults && stats.searches > 1) ++severalSearches;
            if (method.role == Role::PartWay && stats.searches > 0 && stats.phases > 0) ++phasedPartWay;
            if (method.role == Role::PassesOnly && stats.passes > 1) ++severalPasses;
            if (method.role == Role::OnePass && stats.passes == 1 && stats.phases > 0) ++phasedAfterPass;
            if (method.role == Role::Defaults && stats.meetingSearches > 0) ++meetingSearches;
            if (method.role == Role::Components && stats.aloneLeftFree > 0) ++leftAlone;
        }
    }
    // Else the part-way option would test little that the other two do not.
    EXPECT_GE(2 * phasedPartWay, severalSearches)
        << "the small budget handed over to the phases part-way on " << phasedPartWay << " of the "
        << severalSearches << " graphs with more than one search";
    EXPECT_EQ(phasedAfterPass, severalPasses) << "the pass budget did not hand over after the first pass";
    EXPECT_GT(meetingSearches, 0u) << "no graph had a search from all free vertices";
    EXPECT_GT(leftAlone, 0u) << "no graph left a free vertex alone in its component without a search";
}

INSTANTIATE_TEST_SUITE_P(Shapes, OracleTest,
                         ::testing::Values(ShapeCase{Shape::SparseMulti, 300}, ShapeCase{Shape::DenseSimple, 80},
                                           ShapeCase{Shape::OddCycleChain, 300}, ShapeCase{Shape::TreePlus, 300},
                                           ShapeCase{Shape::Triangles, 200}, ShapeCase{Shape::Grid, 300},
                                           ShapeCase{Shape::Paths, 300}, ShapeCase{Shape::TriangleStrip, 300},
                                           ShapeCase{Shape::NestedBlossoms, 300}, ShapeCase{Shape::Hubs, 300},
                                           ShapeCase{Shape::Scattered, 2000}, ShapeCase{Shape::Gates, 400}),
                         [](const auto& info) { return std::string(shapeTestName(info.param.shape)); });

}  // namespace
}  // namespace kelpor::testing
