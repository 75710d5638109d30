// Driving one phase of the engine by hand, so that a test can stop between
// levels or before an augmentation and look at the search state.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/EngineSteps.h"
#include "graph/Storage.h"
#include "tests/support/TestEngine.h"

namespace kelpor::testing {

struct ItemView {
    std::uint8_t kind;
    std::uint32_t first;
    std::int32_t second;
    std::int32_t third;
    std::uint32_t fourth;

    bool operator==(const ItemView&) const = default;
};

// Shorthands of the engine tests' tables.
constexpr std::uint32_t U = kUnsetLevel;
using Levels = std::vector<std::pair<std::uint32_t, std::uint32_t>>;  // (even, odd) per vertex
using Targets = std::vector<std::int32_t>;
using Items = std::vector<ItemView>;
using Matching = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

inline void PrintTo(const ItemView& item, std::ostream* out) {
    static const char* const kNames[] = {"vertex", "bridge", "augmentation"};
    *out << (item.kind < 3 ? kNames[item.kind] : "kind?") << "(" << item.first;
    if (item.kind != kVertexItem) *out << ", " << item.second;
    if (item.kind == kAugmentationItem) *out << ", " << item.third << ", " << item.fourth;
    *out << ")";
}

inline ItemView vertexItem(std::uint32_t v) { return {kVertexItem, v, 0, 0, 0}; }
inline ItemView bridgeItem(std::uint32_t first, std::int32_t second) { return {kBridgeItem, first, second, 0, 0}; }
inline ItemView augmentationItem(std::uint32_t first, std::int32_t second, std::int32_t third, std::uint32_t fourth) {
    return {kAugmentationItem, first, second, third, fourth};
}

inline ItemView viewOf(const SearchItem* item) {
    return {item->kind, item->first, item->second, item->third, item->fourth};
}

// The bucket of a level, head (the next item taken) first.
inline std::vector<ItemView> bucketItems(const GraphData* graph, std::uint32_t level) {
    std::vector<ItemView> items;
    for (const SearchItem* item = graph->buckets[level]; item != nullptr; item = item->next) items.push_back(viewOf(item));
    return items;
}

// (evenLevel, oddLevel) of every vertex.
inline std::vector<std::pair<std::uint32_t, std::uint32_t>> levelsOf(const GraphData* graph) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> levels;
    for (std::uint32_t v = 0; v < graph->vertexCount; ++v) {
        levels.emplace_back(graph->vertices[v].evenLevel, graph->vertices[v].oddLevel);
    }
    return levels;
}

inline void beginPhase(GraphData* graph) {
    engine().clearAugmentFlags();
    engine().resetSearchState(graph);
}

inline void runOnePhase(GraphData* graph) {
    beginPhase(graph);
    engine().runPhase(graph);
}

// Starts a phase and works the levels 0 .. last, empty ones included.
inline void workLevelsThrough(GraphData* graph, std::uint32_t last) {
    beginPhase(graph);
    engine().searchLevel = 0;
    engine().seedFreeVertices(graph);
    for (;;) {
        engine().workLevel(graph);
        if (engine().searchLevel == last) return;
        ++engine().searchLevel;
        engine().endLevelFlags();
    }
}

// Starts a phase and works it until an augmentation item heads the bucket
// being worked; the item stays queued. None if the phase queues none.
inline const SearchItem* workUntilAugmentation(GraphData* graph) {
    beginPhase(graph);
    engine().searchLevel = 0;
    engine().seedFreeVertices(graph);
    for (; engine().searchLevel < graph->vertexCount; ++engine().searchLevel) {
        while (SearchItem* head = graph->buckets[engine().searchLevel]) {
            if (head->kind == kAugmentationItem) return head;
            engine().dispatchItem(graph, engine().takeItem(graph));
        }
    }
    return nullptr;
}

// Owns a traced path for the length of a test.
class OwnedPath {
public:
    OwnedPath(GraphData* graph, Path path) : graph_(graph), path_(path) {}
    OwnedPath(const OwnedPath&) = delete;
    OwnedPath& operator=(const OwnedPath&) = delete;
    ~OwnedPath() { releasePath(graph_, path_.head); }
    const Path& get() const { return path_; }

private:
    GraphData* graph_;
    Path path_;
};

// Passes when the path runs through exactly `expected` and its links agree.
inline ::testing::AssertionResult isPath(const Path& path, const std::vector<std::int32_t>& expected) {
    std::vector<std::int32_t> found;
    const PathNode* before = nullptr;
    for (const PathNode* node = path.head; node != nullptr; node = node->next) {
        if (node->prev != before) {
            return ::testing::AssertionFailure() << "node of vertex " << node->vertex << " has a wrong prev link";
        }
        found.push_back(node->vertex);
        before = node;
    }
    if (path.tail != before) return ::testing::AssertionFailure() << "tail is not the last node";
    if (found != expected) {
        return ::testing::AssertionFailure() << "path runs through " << ::testing::PrintToString(found)
                                             << ", expected " << ::testing::PrintToString(expected);
    }
    return ::testing::AssertionSuccess();
}

inline std::vector<std::int32_t> pathVertices(const Path& path) {
    std::vector<std::int32_t> vertices;
    for (const PathNode* node = path.head; node != nullptr; node = node->next) vertices.push_back(node->vertex);
    return vertices;
}

}  // namespace kelpor::testing
