// Phases and the level search.
//
// A phase seeds every free vertex at even level 0 and works the level
// buckets upward. The even and odd steps give vertices their levels, record
// predecessors, successors and anomalies, and queue newly reached vertices
// and bridges; bridge and augmentation items go to the other two stages.
#include <algorithm>
#include <cassert>
#include <functional>

#include "engine/EngineSteps.h"
#include "graph/Storage.h"

namespace kelpor {

namespace {

void resetVertex(Vertex& vertex, std::uint32_t index) {
    vertex.evenLevel = kUnsetLevel;
    vertex.oddLevel = kUnsetLevel;
    vertex.bloom = 0;
    vertex.bud = 0;
    vertex.predCount = 0;
    vertex.leftParent = index;
    vertex.rightParent = index;
    vertex.erased = 0;
    vertex.visited = 0;
    vertex.mark = 0;
    vertex.predecessors = nullptr;
    vertex.successors = nullptr;
    vertex.anomalies = nullptr;
}

// Resets the half-edges of one list and returns the first matched one: the
// half-edge every later "find the matched half-edge" scan would return.
HalfEdge* resetEdges(HalfEdge* edges) {
    HalfEdge* mate = nullptr;
    for (HalfEdge* h = edges; h != nullptr; h = h->next) {
        h->visited = 0;
        h->used = 0;
        h->nextPred = nullptr;
        h->nextSucc = nullptr;
        h->nextAnomaly = nullptr;
        if (mate == nullptr && h->matched) mate = h;
    }
    return mate;
}

}  // namespace

// The indexes are sized to the graph on first use; the whole reset that
// starts every run fills them.
EngineCache& MatchingEngine::cacheFor(const GraphData* graph) {
    const std::uint32_t n = graph->vertexCount;
    if (cacheGraph_ != graph || cache_.mates.size() != n) {
        releaseCache();
        EngineCache fresh;
        fresh.mates.resize(n);
        fresh.reached.resize(n);
        fresh.searchCursors.resize(n);
        fresh.traceCursors.resize(n);
        cache_ = std::move(fresh);
        cacheGraph_ = graph;
    }
    return cache_;
}

// A finished run keeps nothing of its graph: the engine may outlive it.
void MatchingEngine::releaseCache() noexcept {
    cache_ = EngineCache{};
    cacheGraph_ = nullptr;
}

// Every vertex gets its first level at most once per phase, so the list
// never holds more than vertexCount entries.
void MatchingEngine::markReached(std::uint32_t v) { cache_.reached[cache_.reachedCount++] = v; }

void MatchingEngine::releaseQueuedItems(GraphData* graph) {
    const std::uint32_t levels = std::min(graph->vertexCount, cache_.highestQueued + 1);
    for (std::uint32_t level = 0; level < levels; ++level) {
        SearchItem* item = graph->buckets[level];
        // An empty bucket is left unwritten: the pages of buckets that no
        // phase has used stay untouched, and take no memory.
        if (item == nullptr) continue;
        while (item != nullptr) {
            SearchItem* next = item->next;
            releaseBlock(*graph->arena, item);
            item = next;
        }
        graph->buckets[level] = nullptr;
    }
}

void MatchingEngine::resetVertexAndEdges(GraphData* graph, std::uint32_t v) {
    EngineCache& cache = cache_;
    Vertex& vertex = graph->vertices[v];
    resetVertex(vertex, v);
    cache.mates[v] = resetEdges(vertex.edges);
    cache.searchCursors[v] = nullptr;
    cache.traceCursors[v] = nullptr;
}

void MatchingEngine::resetEveryVertex(GraphData* graph) {
    for (std::uint32_t v = 0; v < graph->vertexCount; ++v) resetVertexAndEdges(graph, v);
}

void MatchingEngine::startPhaseState(GraphData* graph) {
    releaseQueuedItems(graph);
    releasePathSlots(graph);
    // Every vertex's bloom is 0 again: nothing refers to the last phase's
    // bloom records any more.
    releaseBlooms(graph);
    EngineCache& cache = cache_;
    cache.phaseBloomBase = bloomCounter;
    cache.phaseBloomCount = 0;
    cache.queuedAhead = 0;
    cache.reachedCount = 0;
    cache.seedCount = 0;
    cache.pendingSeeds = 0;
    cache.highestQueued = 0;
}

// Only a vertex that got a level in the last phase, and the half-edges of
// its list, can differ from their reset values: every field the search
// writes belongs to such a vertex or to one of its half-edges. Resetting
// just those leaves the same state as the full reset, in time that follows
// the phase's work instead of the graph's size. The mates stay valid, since
// only flipEdge changes the matching and it keeps them up to date.
//
// When the phase reached much of the graph, one sweep in index order does
// the same work with memory read in sequence instead of at random.
void MatchingEngine::resetReached(GraphData* graph) {
    EngineCache& cache = cache_;
    if (cache.reachedCount > graph->vertexCount / 4) {
        resetEveryVertex(graph);
    } else {
        for (std::uint32_t k = 0; k < cache.reachedCount; ++k) resetVertexAndEdges(graph, cache.reached[k]);
    }
    const std::uint32_t seeds = cache.seedCount;
    startPhaseState(graph);
    cache.seedCandidates = seeds;
    cache.seedFromReached = true;
}

void MatchingEngine::queueVertex(GraphData* graph, std::uint32_t level, std::uint32_t v) {
    pushItem(graph, level, newItem(graph, kVertexItem, v, 0));
}

void MatchingEngine::queueBridge(GraphData* graph, std::uint32_t level, std::uint32_t v, std::uint32_t w) {
    pushItem(graph, level, newItem(graph, kBridgeItem, v, static_cast<std::int32_t>(w)));
}

// The records a step reads lie at random places in a large graph. Asking
// for the next item's vertex while this one is worked, and for all of a
// vertex's neighbours before they are looked at, lets those misses overlap
// instead of waiting on them one by one.
void MatchingEngine::prefetchNextStep(const GraphData* graph) const {
    const SearchItem* next = graph->buckets[searchLevel];
    if (next == nullptr || next->kind != kVertexItem) return;
    __builtin_prefetch(&graph->vertices[next->first]);
    __builtin_prefetch(&cache_.mates[next->first]);
}

namespace {

void prefetchNeighbours(const GraphData* graph, const Vertex& vertex) {
    for (const HalfEdge* h = vertex.edges; h != nullptr; h = h->next) __builtin_prefetch(&graph->vertices[h->target]);
}

}  // namespace

void MatchingEngine::countedPhase(GraphData* graph) {
    ++runStats_.phases;
    runPhase(graph);
}

// The phase goes on past empty levels while items wait above: a bloom can
// give its members levels two or more above the level it was formed at.
// Returns false when no level left can hold work.
bool MatchingEngine::moveToNextWork(GraphData* graph) {
    if (cache_.queuedAhead == 0) return false;
    while (searchLevel < graph->vertexCount && graph->buckets[searchLevel] == nullptr) ++searchLevel;
    return searchLevel < graph->vertexCount;
}

void MatchingEngine::dispatchItem(GraphData* graph, SearchItem* item) {
    switch (item->kind) {
        case kVertexItem:
            if (searchLevel & 1u) {
                oddStep(graph, item->first);
            } else {
                evenStep(graph, item->first);
            }
            recycleItem(item);
            return;
        case kBridgeItem:
            processBridge(graph, item->first, static_cast<std::uint32_t>(item->second));
            recycleItem(item);
            return;
        default:
            if (!advanceAugmentation(graph, item)) recycleItem(item);
            return;
    }
}

// Takes every item of the current level, the newest first, including those
// queued at this level while it is worked. An item taken out belongs to the
// driver until it is dispatched; if the dispatch runs out of memory the item
// must not be lost.
void MatchingEngine::workLevel(GraphData* graph) {
    while (SearchItem* item = takeItem(graph)) {
        prefetchNextStep(graph);
        try {
            dispatchItem(graph, item);
        } catch (...) {
            // An augmentation item sits back in its bucket while it is advanced.
            if (item->kind != kAugmentationItem || graph->buckets[searchLevel] != item) releaseBlock(*graph->arena, item);
            throw;
        }
    }
}

void MatchingEngine::clearAugmentFlags() {
    levelAugmented = 0;
    phaseAugmented = 0;
}

void MatchingEngine::endLevelFlags() {
    phaseAugmented = levelAugmented;
    levelAugmented = 0;
}

void MatchingEngine::markLevelAugmented() { levelAugmented = 1; }

void MatchingEngine::runPhase(GraphData* graph) {
    // The spares go back however the phase ends.
    struct SpareRelease {
        MatchingEngine& engine;
        GraphData* graph;
        ~SpareRelease() { engine.releaseSpareItems(graph); }
    } spareRelease{*this, graph};
    searchLevel = 0;
    seedFreeVertices(graph);
    for (;;) {
        // There is no bucket for level vertexCount.
        if (phaseAugmented || searchLevel >= graph->vertexCount) return;
        if (!levelHasItems(graph) && !moveToNextWork(graph)) return;
        workLevel(graph);
        ++searchLevel;
        endLevelFlags();
    }
}

void MatchingEngine::resetSearchState(GraphData* graph) {
    EngineCache& cache = cacheFor(graph);
    resetEveryVertex(graph);
    // Items may be left from any earlier run: look in every bucket.
    cache.highestQueued = graph->vertexCount;
    startPhaseState(graph);
    cache.seedFromReached = false;
}

bool MatchingEngine::computeMaximumMatching(GraphData* graph, const PhaseHook& keepGoing) {
    runStats_ = RunStats{};
    try {
        // The first reset of a run is whole: the matching and the marks may
        // have been changed from outside since the last run.
        if (!askToGoOn(keepGoing)) return stopRun();
        clearAugmentFlags();
        resetSearchState(graph);
        countedPhase(graph);
        while (phaseAugmented) {
            if (!askToGoOn(keepGoing)) return stopRun();
            clearAugmentFlags();
            resetReached(graph);
            countedPhase(graph);
        }
    } catch (...) {
        // What was matched so far stays valid; leave no items or paths behind.
        releaseQueuedItems(graph);
        releasePathSlots(graph);
        releaseCache();
        throw;
    }
    releaseCache();
    return true;
}

bool MatchingEngine::askToGoOn(const PhaseHook& keepGoing) const { return !keepGoing || keepGoing(runStats_); }

// The last phase's state stays in the records, as after a whole run; its
// items go with the next run's first reset or with the graph.
bool MatchingEngine::stopRun() noexcept {
    releaseCache();
    return false;
}

std::vector<std::uint32_t> barrierVertices(const GraphData* graph) {
    std::vector<std::uint32_t> barrier;
    for (std::uint32_t v = 0; v < graph->vertexCount; ++v) {
        const Vertex& vertex = graph->vertices[v];
        if (vertex.oddLevel != kUnsetLevel && vertex.evenLevel == kUnsetLevel) barrier.push_back(v);
    }
    return barrier;
}

void MatchingEngine::seedIfFree(GraphData* graph, std::uint32_t v) {
    if (!isFree(graph, v)) return;
    graph->vertices[v].evenLevel = 0;
    markReached(v);
}

namespace {

// Seeds wait in `reached` for their items, which are queued a batch at a
// time: the batch of the highest pending indexes, lowest first, so that the
// highest comes out first. A batch is queued only when level 0 has taken
// everything above it, so the items come out in the order they would if
// all had been queued at once, and a phase that starts with every vertex
// free needs no item for each of them at the same time.
constexpr std::uint32_t kSeedBatch = 4096;

}  // namespace

void MatchingEngine::queueSeedBatch(GraphData* graph) {
    EngineCache& cache = cache_;
    const std::uint32_t end = cache.pendingSeeds;
    const std::uint32_t start = end > kSeedBatch ? end - kSeedBatch : 0;
    cache.pendingSeeds = start;
    for (std::uint32_t k = start; k < end; ++k) pushItem(graph, 0, newItem(graph, kVertexItem, cache.reached[k], 0));
}

// True when a batch of seeds went into the empty bucket of the current level.
bool MatchingEngine::queuePendingSeeds(GraphData* graph) {
    if (searchLevel != 0 || cache_.pendingSeeds == 0) return false;
    queueSeedBatch(graph);
    return true;
}

void MatchingEngine::seedFreeVertices(GraphData* graph) {
    EngineCache& cache = cacheFor(graph);
    // Every vertex given a level goes on `reached` after the seeds, which
    // go first; so reading the candidates there while writing the seeds
    // over them never overtakes what is still to be read.
    if (cache.seedFromReached) {
        for (std::uint32_t k = 0; k < cache.seedCandidates; ++k) seedIfFree(graph, cache.reached[k]);
    } else {
        for (std::uint32_t v = 0; v < graph->vertexCount; ++v) seedIfFree(graph, v);
    }
    cache.seedCount = cache.reachedCount;
    cache.pendingSeeds = cache.seedCount;
    queueSeedBatch(graph);
}

void MatchingEngine::evenStep(GraphData* graph, std::uint32_t v) {
    const std::uint32_t i = searchLevel;
    Vertex& V = graph->vertices[v];
    prefetchNeighbours(graph, V);
    for (HalfEdge* h = V.edges; h != nullptr; h = h->next) {
        if (h->matched) continue;
        const auto w = static_cast<std::uint32_t>(h->target);
        Vertex& W = graph->vertices[w];
        if (W.erased) continue;
        if (W.evenLevel != kUnsetLevel) {
            queueBridge(graph, (V.evenLevel + W.evenLevel) >> 1, v, w);
            continue;
        }
        if (W.oddLevel == kUnsetLevel) {
            W.oddLevel = i + 1;
            markReached(w);
        }
        if (W.oddLevel == i + 1) {
            // Queue first: if memory runs out, no relation points at a
            // vertex that will never be stepped from.
            queueVertex(graph, i + 1, w);
            ++W.predCount;
            pushPredecessor(W, h->twin);
            pushSuccessor(V, h);
        } else if (W.oddLevel < i) {
            pushAnomaly(W, h->twin);
        }
    }
}

void MatchingEngine::oddStep(GraphData* graph, std::uint32_t v) {
    const std::uint32_t i = searchLevel;
    Vertex& V = graph->vertices[v];
    if (V.bloom != 0) return;
    HalfEdge* h = mateEdge(graph, v);
    // Only a vertex without an even level is stepped at an odd level, and
    // such a vertex was matched when the phase began.
    assert(h != nullptr && "odd-level vertex has a mate");
    if (h == nullptr) return;
    const auto m = static_cast<std::uint32_t>(h->target);
    Vertex& M = graph->vertices[m];
    if (M.oddLevel != kUnsetLevel) {
        queueBridge(graph, (V.oddLevel + M.oddLevel) >> 1, v, m);
        return;
    }
    if (M.evenLevel != kUnsetLevel) return;
    queueVertex(graph, i + 1, m);
    replacePredecessors(M, h->twin);
    replaceSuccessors(V, h);
    M.predCount = 1;
    M.evenLevel = i + 1;
    markReached(m);
}

void MatchingEngine::recycleItem(SearchItem* item) noexcept {
    item->next = spareItems_;
    spareItems_ = item;
}

void MatchingEngine::releaseSpareItems(GraphData* graph) noexcept {
    while (SearchItem* item = spareItems_) {
        spareItems_ = item->next;
        releaseBlock(*graph->arena, item);
    }
}

SearchItem* MatchingEngine::newItem(GraphData* graph, std::uint8_t kind, std::uint32_t first, std::int32_t second) {
    SearchItem* item = spareItems_;
    if (item != nullptr) {
        spareItems_ = item->next;
        *item = SearchItem{};
    } else {
        item = allocRecord<SearchItem>(*graph->arena);
    }
    item->kind = kind;
    item->first = first;
    item->second = second;
    return item;
}

void MatchingEngine::pushItem(GraphData* graph, std::uint32_t level, SearchItem* item) {
    // Every level the search computes lies below vertexCount.
    assert(level < graph->vertexCount && "item level below vertexCount");
    if (level >= graph->vertexCount) {
        releaseBlock(*graph->arena, item);
        return;
    }
    item->next = graph->buckets[level];
    graph->buckets[level] = item;
    if (level >= searchLevel) ++cache_.queuedAhead;
    cache_.highestQueued = std::max(cache_.highestQueued, level);
}

SearchItem* MatchingEngine::takeItem(GraphData* graph) {
    SearchItem*& head = graph->buckets[searchLevel];
    if (head == nullptr && !queuePendingSeeds(graph)) return nullptr;
    SearchItem* item = head;
    head = item->next;
    item->next = nullptr;
    --cache_.queuedAhead;
    return item;
}

bool MatchingEngine::levelHasItems(const GraphData* graph) const {
    return graph->buckets[searchLevel] != nullptr || (searchLevel == 0 && cache_.pendingSeeds != 0);
}

std::uint32_t minLevel(const GraphData* graph, std::uint32_t v) {
    const Vertex& vertex = graph->vertices[v];
    return vertex.oddLevel < vertex.evenLevel ? vertex.oddLevel : vertex.evenLevel;
}

HalfEdge* scanExhausted() { return listEndMark(); }

HalfEdge* scanFrom(const HalfEdge* cursor, const Vertex& vertex) {
    if (cursor == nullptr) return vertex.predecessors;
    return cursor == scanExhausted() ? nullptr : const_cast<HalfEdge*>(cursor);
}

HalfEdge* cursorAfter(const HalfEdge* h) {
    HalfEdge* next = h->nextPred;
    return next != nullptr ? next : scanExhausted();
}

void pushPredecessor(Vertex& vertex, HalfEdge* h) {
    h->nextPred = vertex.predecessors;
    vertex.predecessors = h;
}

void pushSuccessor(Vertex& vertex, HalfEdge* h) {
    h->nextSucc = vertex.successors;
    vertex.successors = h;
}

void pushAnomaly(Vertex& vertex, HalfEdge* h) {
    h->nextAnomaly = vertex.anomalies;
    vertex.anomalies = h;
}

namespace {

// The list threaded through `link` holds h alone afterwards, and no former
// entry still points into it.
void replaceList(EdgeLink& head, HalfEdge* h, EdgeLink HalfEdge::*link) {
    for (HalfEdge* e = head; e != nullptr;) {
        HalfEdge* next = e->*link;
        e->*link = nullptr;
        e = next;
    }
    head = h;
    h->*link = nullptr;
}

}  // namespace

void replacePredecessors(Vertex& vertex, HalfEdge* h) { replaceList(vertex.predecessors, h, &HalfEdge::nextPred); }

void replaceSuccessors(Vertex& vertex, HalfEdge* h) { replaceList(vertex.successors, h, &HalfEdge::nextSucc); }

std::vector<std::pair<std::uint32_t, std::uint32_t>> matchedEdges(const GraphData* graph) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> edges;
    for (std::uint32_t u = 0; u < graph->vertexCount; ++u) {
        for (const HalfEdge* h = graph->vertices[u].edges; h != nullptr; h = h->next) {
            const auto v = static_cast<std::uint32_t>(h->target);
            // A self-loop has both halves in one list: count it from one of them.
            if (h->matched && (u < v || (u == v && std::less<>()(h, h->twin)))) edges.emplace_back(u, v);
        }
    }
    std::sort(edges.begin(), edges.end());
    return edges;
}

}  // namespace kelpor
