// Memory running out at every allocation of a run, one run per allocation,
// from an empty and from a greedy matching. Whatever was flipped by an
// augmentation that did not finish must be flipped back, the matching never
// shrinks, nothing may leak, the handler runs once, and the graph must still
// match fully afterwards.
#include <cstdint>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/EngineSteps.h"
#include "graph/Storage.h"
#include "tests/support/TestGraphs.h"
#include "tests/support/TestEngine.h"

namespace kelpor::testing {
namespace {

// Watches every allocation of a run: while an augmentation's left half is
// traced nothing is flipped yet, so the flags then are the matching the
// augmentation must return to if it does not finish.
class AugmentationWatch final : public BlockAllocator {
public:
    explicit AugmentationWatch(BlockAllocator& inner) : inner_(inner) {}

    void* allocate(std::size_t bytes) override {
        const SearchItem* item = augmentationAtHead();
        if (item != nullptr && item->leftStage == 1 && item->rightStage == 0) beforeAugmentation = matchedFlags(graph);
        return inner_.allocate(bytes);
    }
    void release(void* block) noexcept override { inner_.release(block); }

    // The augmentation item being advanced, if the current level has one on top.
    const SearchItem* augmentationAtHead() const {
        if (graph == nullptr || engine().searchLevel >= graph->vertexCount) return nullptr;
        const SearchItem* item = graph->buckets[engine().searchLevel];
        return item != nullptr && item->kind == kAugmentationItem ? item : nullptr;
    }

    void watch(GraphData* watched) { graph = watched; }

    GraphData* graph = nullptr;
    std::vector<std::uint8_t> beforeAugmentation;

private:
    BlockAllocator& inner_;
};

using Pairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// Edges taken in list order while both ends are free: a maximal matching
// that is rarely maximum, so the run has augmentations left to fail in.
Pairs greedyMatching(const EdgeList& list) {
    std::vector<std::uint8_t> taken(list.vertexCount);
    Pairs matched;
    for (auto [u, v] : list.edges) {
        if (u == v || taken[u] || taken[v]) continue;
        taken[u] = taken[v] = 1;
        matched.emplace_back(u, v);
    }
    return matched;
}

AugmentationWatch* watch = nullptr;
int handlerCalls = 0;
bool failedInRightHalf = false;  // after a left half with at least one edge was flipped
std::vector<std::uint8_t> expectedAfterUndo;

void countingHandler() {
    ++handlerCalls;
    const SearchItem* item = watch->augmentationAtHead();
    if (item != nullptr && item->leftStage == 2 && item->rightStage == 1 &&
        item->first != static_cast<std::uint32_t>(item->second)) {
        failedInRightHalf = true;
        expectedAfterUndo = watch->beforeAugmentation;
    }
}

class OutOfMemoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        watch_ = std::make_unique<AugmentationWatch>(currentAllocator());
        watch = watch_.get();
        previousAllocator_ = installAllocator(watch_.get());
        previousHandler_ = setOutOfMemoryHandler(countingHandler);
    }
    void TearDown() override {
        failAllocationAfter(-1);
        setOutOfMemoryHandler(previousHandler_);
        installAllocator(previousAllocator_);
        watch = nullptr;
    }

    struct Sweep {
        std::int64_t allocations = 0;  // of a full run
        int rightHalfFailures = 0;
    };

    // Fails allocation k of a run, for k = 0, 1, ... until a run completes.
    // The run starts from the matching `start`, set by hand.
    Sweep sweep(const EdgeList& list, const std::string& label, const Pairs& start = {}) {
        const std::size_t maximum = oracleMatchingSize(list);
        Sweep result;
        for (std::int64_t k = 0;; ++k) {
            const std::int64_t liveBefore = liveBlockCount();
            bool threw = false;
            {
                OwnedGraph graph = graphFromEdges(list);
                matchByHand(graph.get(), start);
                const std::size_t sizeBefore = matchingSize(graph.get());
                watch->watch(graph.get());
                handlerCalls = 0;
                failedInRightHalf = false;
                failAllocationAfter(k);
                try {
                    engine().computeMaximumMatching(graph.get());
                } catch (const OutOfMemory&) {
                    threw = true;
                }
                failAllocationAfter(-1);
                const std::string where = label + ", allocation " + std::to_string(k) + " failed\n" + list.toFileText();

                EXPECT_EQ(handlerCalls, threw ? 1 : 0) << "out-of-memory handler calls, " << where;
                EXPECT_EQ(matchingViolation(graph.get()), "") << where;
                if (failedInRightHalf) {
                    ++result.rightHalfFailures;
                    EXPECT_EQ(matchedFlags(graph.get()), expectedAfterUndo)
                        << "the flipped left half was not flipped back, " << where;
                }
                if (threw) {
                    EXPECT_GE(matchingSize(graph.get()), sizeBefore) << "a failed run shrank the matching, " << where;
                    EXPECT_LE(matchingSize(graph.get()), maximum) << where;
                    engine().computeMaximumMatching(graph.get());
                }
                EXPECT_EQ(matchingViolation(graph.get()), "") << "run after the failure, " << where;
                EXPECT_EQ(matchingSize(graph.get()), maximum) << "run after the failure, " << where;
                watch->watch(nullptr);
            }
            EXPECT_EQ(liveBlockCount(), liveBefore) << "blocks leaked, " << label << ", allocation " << k;
            if (!threw) {
                result.allocations = k;
                return result;
            }
            if (::testing::Test::HasFailure()) return result;
        }
    }

private:
    std::unique_ptr<AugmentationWatch> watch_;
    BlockAllocator* previousAllocator_ = nullptr;
    OutOfMemoryHandler previousHandler_ = nullptr;
};

// The edge lines of well-formed file text, in file order, so that the graph
// built from them has the reader's adjacency order.
EdgeList edgesOf(const std::string& text) {
    std::istringstream in(text);
    EdgeList list;
    std::string tag;
    std::uint32_t edges = 0;
    in >> tag >> list.vertexCount >> edges;
    for (std::uint32_t u = 0, v = 0; in >> tag >> u >> v;) list.edges.emplace_back(u - 1, v - 1);
    return list;
}

struct Example {
    const char* name;
    const char* text;
    bool augmentsThroughBothHalves;  // some augmentation flips a left half before tracing its right half
};

void PrintTo(const Example& c, std::ostream* os) { *os << c.name; }

// The example graphs of the repository.
const Example kExamples[] = {
    {"BloomInBloom", "p 8 9\na 6 8\na 6 3\na 3 5\na 6 7\na 8 3\na 4 2\na 2 5\na 4 1\na 7 5\n", true},
    {"FiveCycle", "p 5 5\na 2 3\na 1 3\na 4 5\na 1 5\na 2 4\n", false},
    {"ParallelEdges", "p 3 3\na 2 3\na 1 2\na 1 2\n", false},
    {"PathOfThree", "p 3 2\na 1 2\na 2 3\n", false},
    {"SelfLoop", "p 1 1\na 1 1\n", false},
    {"Triangle", "p 3 3\na 1 2\na 2 3\na 3 1\n", false},
    {"TwoPentagons", "p 10 11\na 1 2\na 2 3\na 3 4\na 4 5\na 5 1\na 6 7\na 7 8\na 8 9\na 9 10\na 10 6\na 2 7\n", false},
};

class ExampleOutOfMemoryTest : public OutOfMemoryTest, public ::testing::WithParamInterface<Example> {};

TEST_P(ExampleOutOfMemoryTest, EveryAllocationOfARunMayFail) {
    const Example example = GetParam();
    const EdgeList list = edgesOf(example.text);
    const Sweep result = sweep(list, example.name);
    EXPECT_GT(result.allocations, 0);
    sweep(list, std::string(example.name) + " from a greedy matching", greedyMatching(list));
    if (example.augmentsThroughBothHalves) {
        EXPECT_GT(result.rightHalfFailures, 0) << "no failure fell between the two halves of an augmentation";
    }
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleOutOfMemoryTest, ::testing::ValuesIn(kExamples),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OutOfMemoryTest, EveryAllocationOfARunMayFailOnSeededGraphs) {
    int rightHalfFailures = 0;
    for (std::uint64_t k = 0; k < 60; ++k) {
        const Shape shape = kAllShapes[k % std::size(kAllShapes)];
        const std::uint64_t seed = 7000 + k;
        std::mt19937_64 random(seed);
        const EdgeList list = randomGraph(shape, 24, random);
        const std::string label = std::string(shapeName(shape)) + ", seed " + std::to_string(seed);
        rightHalfFailures += sweep(list, label).rightHalfFailures;
        rightHalfFailures += sweep(list, label + ", from a greedy matching", greedyMatching(list)).rightHalfFailures;
        if (HasFailure()) return;
    }
    EXPECT_GT(rightHalfFailures, 0) << "no failure fell between the two halves of an augmentation";
}

}  // namespace
}  // namespace kelpor::testing
