// The bridge search: a double depth-first search down the predecessor lists
// from both ends of a bridge, the side standing higher moving next. It ends
// either on two free vertices (an augmenting path, queued for tracing) or at
// a deepest common vertex (DCV) that every way down passes through; the
// vertices claimed then form a bloom around the DCV, their bud.
#include <algorithm>
#include <cassert>

#include "engine/BlockStack.h"
#include "engine/EngineSteps.h"
#include "graph/Storage.h"

namespace kelpor {
namespace {

constexpr std::uint32_t kNoVertex = 0xFFFFFFFFu;

// The support: every vertex this search has claimed, newest on top. Four
// bytes an entry in blocks, as a bridge search can claim most of the graph.
using Support = BlockStack<std::uint32_t>;

}  // namespace

struct MatchingEngine::BridgeWalk {
    std::uint32_t w1;
    std::uint32_t w2;
    std::uint32_t leftVertex;
    std::uint32_t rightVertex;
    std::uint32_t dcv = kNoVertex;
    std::uint32_t barrier;
    Support support;
    bool rightHoldsDcv = false;
    bool stuck = false;  // the right side found no way on and no DCV to take
};

namespace {

Vertex& vertexOf(GraphData* graph, std::uint32_t v) { return graph->vertices[v]; }

void claim(GraphData* graph, Support& support, std::uint32_t u, std::uint8_t side) {
    support.push_back(u);
    vertexOf(graph, u).mark = side;
}

}  // namespace

// The first predecessor half-edge of v, from where the last scan of v
// stopped, that no search has taken and that leads to a vertex still in
// play; it is marked taken on both halves.
HalfEdge* MatchingEngine::takePredecessor(GraphData* graph, std::uint32_t v) {
    EdgeLink& cursor = cache_.searchCursors[v];
    for (HalfEdge* h = scanFrom(cursor, vertexOf(graph, v)); h != nullptr; h = h->nextPred) {
        if (h->used || vertexOf(graph, static_cast<std::uint32_t>(h->target)).erased) continue;
        h->twin->used = 1;
        h->used = 1;
        cursor = cursorAfter(h);
        return h;
    }
    cursor = scanExhausted();
    return nullptr;
}

// One move of the left side; true when a bloom has been found.
bool MatchingEngine::leftStep(GraphData* graph, BridgeWalk& s) {
    while (HalfEdge* h = takePredecessor(graph, s.leftVertex)) {
        auto u = static_cast<std::uint32_t>(h->target);
        vertexOf(graph, u).leftParent = s.leftVertex;
        if (vertexOf(graph, u).bloom != 0) u = budStar(graph, u, kLeft);
        if (vertexOf(graph, u).mark != 0) continue;
        claim(graph, s.support, u, kLeft);
        s.leftVertex = u;
        if (minLevel(graph, s.leftVertex) <= minLevel(graph, s.rightVertex)) s.rightHoldsDcv = false;
        return false;
    }
    if (s.leftVertex == s.w1) {
        if (s.rightHoldsDcv) return true;
        // Take over the vertex the right side stands on.
        const std::uint32_t c = s.rightVertex;
        s.leftVertex = c;
        s.dcv = c;
        vertexOf(graph, c).mark = kLeft;
        s.rightVertex = vertexOf(graph, c).rightParent;
        return false;
    }
    s.leftVertex = vertexOf(graph, s.leftVertex).leftParent;
    return false;
}

void MatchingEngine::rightTakesDcv(GraphData* graph, BridgeWalk& s) {
    s.rightHoldsDcv = true;
    s.rightVertex = s.dcv;
    s.barrier = s.dcv;
    vertexOf(graph, s.rightVertex).mark = kRight;
    s.leftVertex = vertexOf(graph, s.leftVertex).leftParent;
}

void MatchingEngine::rightStep(GraphData* graph, BridgeWalk& s) {
    while (HalfEdge* h = takePredecessor(graph, s.rightVertex)) {
        auto u = static_cast<std::uint32_t>(h->target);
        vertexOf(graph, u).rightParent = s.rightVertex;
        if (vertexOf(graph, u).bloom != 0) u = budStar(graph, u, kRight);
        if (vertexOf(graph, u).mark == 0) {
            claim(graph, s.support, u, kRight);
            s.rightVertex = u;
            return;
        }
        if (u == s.leftVertex) s.dcv = u;
    }
    if (s.rightVertex != s.barrier) {
        s.rightVertex = vertexOf(graph, s.rightVertex).rightParent;
        return;
    }
    // With nothing left at its barrier the right side needs a DCV to take
    // over. Without one the bridge leads nowhere the right side can go, and
    // the search is given up.
    assert(s.dcv != kNoVertex && "right side takes over a recorded DCV");
    if (s.dcv == kNoVertex) {
        s.stuck = true;
        return;
    }
    rightTakesDcv(graph, s);
}

// Most phases form few blooms, or none: the index of the phase's records
// grows with them instead of holding a slot for every vertex.
void MatchingEngine::growPhaseBlooms() {
    const std::uint64_t size = cache_.phaseBlooms.size();
    cache_.phaseBlooms.resize(std::min<std::uint64_t>(size == 0 ? 64 : 2 * size, UINT32_MAX));
}

void MatchingEngine::recordBloom(GraphData* graph, std::uint32_t b, std::uint32_t end1, std::uint32_t end2) {
    EngineCache& cache = cache_;
    // Every bloom has a member, and a vertex joins at most one bloom of a
    // phase as a member: a phase forms at most vertexCount blooms.
    if (cache.phaseBloomCount == cache.phaseBlooms.size()) growPhaseBlooms();
    BloomRecord* record = allocBloomRecord(*graph->arena);
    record->bloom = b;
    record->end1 = end1;
    record->end2 = end2;
    record->next = graph->blooms;
    graph->blooms = record;
    cache.phaseBlooms[cache.phaseBloomCount++] = record;
}

// The member gets the level it was missing; sum of both = 2i + 1.
void MatchingEngine::assignOtherLevel(GraphData* graph, std::uint32_t v) {
    Vertex& V = vertexOf(graph, v);
    const std::uint32_t twiceLevelPlusOne = 2 * searchLevel + 1;
    if ((minLevel(graph, v) & 1u) == 0) {
        V.oddLevel = twiceLevelPlusOne - V.evenLevel;
        return;
    }
    SearchItem* item = newItem(graph, kVertexItem, v, 0);
    V.evenLevel = twiceLevelPlusOne - V.oddLevel;
    pushItem(graph, V.evenLevel, item);
    for (HalfEdge* a = V.anomalies; a != nullptr; a = a->nextAnomaly) {
        const auto t = static_cast<std::uint32_t>(a->target);
        SearchItem* bridge = newItem(graph, kBridgeItem, v, static_cast<std::int32_t>(t));
        pushItem(graph, (vertexOf(graph, t).evenLevel + V.evenLevel) >> 1, bridge);
        a->used = 1;
        a->twin->used = 1;
    }
}

// The members are taken newest claim first.
void MatchingEngine::formBloom(GraphData* graph, const BridgeWalk& s, std::uint32_t b, std::uint32_t bud) {
    s.support.forEachFromTop([&](std::uint32_t v) {
        Vertex& V = vertexOf(graph, v);
        if (V.mark == 0) return;
        V.bloom = static_cast<std::int32_t>(b);
        V.bud = static_cast<std::int32_t>(bud);
        assignOtherLevel(graph, v);
    });
}

void MatchingEngine::queueAugmentation(GraphData* graph, const BridgeWalk& s) {
    SearchItem* item = newItem(graph, kAugmentationItem, s.w1, static_cast<std::int32_t>(s.leftVertex));
    item->third = static_cast<std::int32_t>(s.w2);
    item->fourth = s.rightVertex;
    pushItem(graph, searchLevel, item);
    markLevelAugmented();
}

void MatchingEngine::makeBloom(GraphData* graph, BridgeWalk& s) {
    vertexOf(graph, s.dcv).mark = 0;
    const std::uint32_t b = nextBloomNumber(bloomCounter);
    recordBloom(graph, b, s.w1, s.w2);
    bloomCounter = b;
    countBloom();
    formBloom(graph, s, b, s.dcv);
}

namespace {

bool sameBloom(GraphData* graph, std::uint32_t a, std::uint32_t b) {
    return vertexOf(graph, a).bloom != 0 && vertexOf(graph, a).bloom == vertexOf(graph, b).bloom;
}

std::uint32_t startOf(GraphData* graph, std::uint32_t end, std::uint8_t side) {
    return vertexOf(graph, end).bloom != 0 ? budStar(graph, end, side) : end;
}

}  // namespace

std::uint32_t budStar(GraphData* graph, std::uint32_t v, std::uint8_t side) {
    while (vertexOf(graph, v).bloom != 0) {
        const auto b = static_cast<std::uint32_t>(vertexOf(graph, v).bud);
        if (side == kLeft) {
            vertexOf(graph, b).leftParent = v;
        } else {
            vertexOf(graph, b).rightParent = v;
        }
        v = b;
    }
    return v;
}

void MatchingEngine::processBridge(GraphData* graph, std::uint32_t w1, std::uint32_t w2) {
    if (vertexOf(graph, w1).erased || vertexOf(graph, w2).erased) return;
    if (sameBloom(graph, w1, w2)) return;
    BridgeWalk s;
    s.w1 = w1;
    s.w2 = w2;
    s.leftVertex = startOf(graph, w1, kLeft);
    s.rightVertex = startOf(graph, w2, kRight);
    if (s.rightVertex == s.leftVertex) return;
    claim(graph, s.support, s.leftVertex, kLeft);
    claim(graph, s.support, s.rightVertex, kRight);
    s.barrier = w2;
    while (!isFree(graph, s.leftVertex) || !isFree(graph, s.rightVertex)) {
        if (minLevel(graph, s.leftVertex) < minLevel(graph, s.rightVertex)) {
            rightStep(graph, s);
            if (s.stuck) return;
        } else if (leftStep(graph, s)) {
            makeBloom(graph, s);
            return;
        }
    }
    queueAugmentation(graph, s);
}

const BloomRecord* MatchingEngine::findBloomRecord(const GraphData* graph, std::uint32_t bloom) const {
    const EngineCache& cache = cache_;
    if (graph == cacheGraph_ && bloom != 0 && bloom <= kLastBloomNumber) {
        // The phase's numbers follow the counter from its value when the
        // phase began, starting again at 1 after kLastBloomNumber.
        const std::uint32_t base = std::min(cache.phaseBloomBase, kLastBloomNumber);
        const std::uint32_t position = bloom > base ? bloom - base : kLastBloomNumber - base + bloom;
        if (position <= cache.phaseBloomCount) return cache.phaseBlooms[position - 1];
    }
    for (const BloomRecord* r = graph->blooms; r != nullptr; r = r->next) {
        if (r->bloom == bloom) return r;
    }
    return nullptr;
}

}  // namespace kelpor
