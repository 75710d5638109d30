// Path finding, augmentation and erasure.
//
// An augmentation item is advanced in three visits: trace and flip the left
// half of its path, then the right half, then flip the bridge and erase
// every vertex of both halves, spreading the erasure to vertices whose
// predecessors are all gone.
//
// Tracing (findPath) descends the predecessor lists depth-first, jumping
// over blooms by their buds, and then opens every bloom it jumped over
// (openBloom), which traces inside that bloom and so reaches blooms nested
// to any depth. The nesting is kept on an explicit stack of frames, in the
// same order a recursive tracing would visit them, so that deep nesting
// cannot exhaust the call stack.
#include <algorithm>
#include <cassert>

#include "engine/BlockStack.h"
#include "engine/EngineSteps.h"
#include "graph/Storage.h"

namespace kelpor {
namespace {

PathNode* newNode(GraphData* graph, std::int32_t v) {
    auto* node = allocRecord<PathNode>(*graph->arena);
    node->vertex = v;
    return node;
}

void linkAfter(PathNode* at, PathNode* node) {
    node->prev = at;
    at->next = node;
}

Vertex& vertexOf(GraphData* graph, std::int32_t v) { return graph->vertices[v]; }

// Foreign: in a bloom other than the one being traced; passed by its bud.
bool isForeign(const Vertex& vertex, std::int32_t searchBloom) {
    return vertex.bloom != 0 && vertex.bloom != searchBloom;
}

bool admissible(GraphData* graph, std::int32_t c, std::int32_t low, std::int32_t bloom, std::uint8_t side) {
    const Vertex& C = vertexOf(graph, c);
    if (C.visited || C.erased) return false;
    if (minLevel(graph, static_cast<std::uint32_t>(c)) <= minLevel(graph, static_cast<std::uint32_t>(low))) {
        return false;
    }
    return C.mark == side || isForeign(C, bloom) || side == kNoSide;
}

// Steps back from a dead end: the dead end goes, and so does every foreign
// vertex behind it up to the head, since a foreign vertex is only a way to
// its bud. Returns the new current node, or none if the head was the dead end.
PathNode* backUp(GraphData* graph, PathNode* current, std::int32_t high, std::int32_t bloom) {
    for (;;) {
        PathNode* back = current->prev;
        releaseBlock(*graph->arena, current);
        if (back == nullptr) return nullptr;
        back->next = nullptr;
        current = back;
        if (!isForeign(vertexOf(graph, current->vertex), bloom) || current->vertex == high) return current;
    }
}

}  // namespace

// Where the scan of q's predecessors starts. Only a vertex that is not
// foreign spends what it examines, so only its scan may skip ahead.
HalfEdge* MatchingEngine::firstCandidate(GraphData* graph, std::int32_t q, std::int32_t bloom) {
    const Vertex& Q = vertexOf(graph, q);
    if (isForeign(Q, bloom)) return Q.predecessors;
    return scanFrom(cache_.traceCursors[q], Q);
}

// The descent of findPath: a path from high to low with blooms unopened,
// or an empty path when the search finds none.
Path MatchingEngine::descend(GraphData* graph, std::int32_t high, std::int32_t low, std::int32_t bloom, std::uint8_t side) {
    PathNode* head = newNode(graph, high);
    if (high == low) return {head, head};
    PathNode* current = head;
    try {
        HalfEdge* h = firstCandidate(graph, high, bloom);
        for (;;) {
            if (h == nullptr) {
                current = backUp(graph, current, high, bloom);
                if (current == nullptr) return {};
                h = firstCandidate(graph, current->vertex, bloom);
                continue;
            }
            if (h->visited) {
                h = h->nextPred;
                continue;
            }
            const Vertex& Q = vertexOf(graph, current->vertex);
            std::int32_t c;
            if (!isForeign(Q, bloom)) {
                // Spent for the rest of the phase, whether or not c is taken.
                h->visited = 1;
                h->twin->visited = 1;
                cache_.traceCursors[current->vertex] = cursorAfter(h);
                c = h->target;
            } else {
                c = Q.bud;
            }
            if (c == low) {
                PathNode* tail = newNode(graph, low);
                linkAfter(current, tail);
                return {head, tail};
            }
            if (!admissible(graph, c, low, bloom, side)) {
                h = h->nextPred;
                continue;
            }
            PathNode* node = newNode(graph, c);
            if (!isForeign(vertexOf(graph, c), bloom)) vertexOf(graph, c).visited = 1;
            linkAfter(current, node);
            current = node;
            h = firstCandidate(graph, c, bloom);
        }
    } catch (...) {
        releasePath(graph, head);
        throw;
    }
}

namespace {

// Puts `opened` in place of `w` and the node after it (the bud), releasing both.
void splice(GraphData* graph, Path& path, PathNode* w, Path opened) {
    PathNode* bud = w->next;
    PathNode* before = w->prev;
    PathNode* after = bud->next;
    if (before != nullptr) {
        opened.head->prev = before;
        before->next = opened.head;
    } else {
        path.head = opened.head;
    }
    if (after != nullptr) {
        opened.tail->next = after;
        after->prev = opened.tail;
    } else {
        path.tail = opened.tail;
    }
    releaseBlock(*graph->arena, bud);
    releaseBlock(*graph->arena, w);
}

// One pending call of findPath or openBloom.
struct TraceFrame {
    enum class Kind : std::uint8_t { FindPath, OpenBloom };
    enum class Stage : std::uint8_t { Start, Opening, Opened, FirstHalfDone, SecondHalfDone, Direct };

    Kind kind;
    Stage stage;
    std::uint8_t side;       // findPath: the side whose marks are followed
    std::uint8_t secondSide; // openBloom: side of the second trace
    std::int32_t high;       // findPath: from; openBloom: the vertex opened
    std::int32_t low;        // findPath: to; openBloom: the bud
    std::int32_t bloom;      // the search bloom
    std::int32_t secondHigh; // openBloom: start of the second trace
    Path path;               // findPath: the path so far; openBloom: the first trace
    PathNode* w;             // findPath: the node being opened

    static TraceFrame findPath(std::int32_t high, std::int32_t low, std::int32_t bloom, std::uint8_t side) {
        return {Kind::FindPath, Stage::Start, side, 0, high, low, bloom, 0, {}, nullptr};
    }
    static TraceFrame openBloom(std::int32_t v) {
        return {Kind::OpenBloom, Stage::Start, 0, 0, v, 0, 0, 0, {}, nullptr};
    }
};

}  // namespace

class MatchingEngine::Tracer {
public:
    Tracer(MatchingEngine& engine, GraphData* graph) : engine_(engine), graph_(graph) {}
    ~Tracer() {
        frames_.forEach([this](TraceFrame& frame) { releasePath(graph_, frame.path.head); });
        releasePath(graph_, result_.head);
    }

    // Runs the frame on top until the stack is empty; the empty path if no path exists.
    Path run(TraceFrame root) {
        frames_.push_back(root);
        while (!frames_.empty() && !failed_) {
            if (frames_.back().kind == TraceFrame::Kind::FindPath) {
                stepFindPath();
            } else {
                stepOpenBloom();
            }
        }
        if (failed_) return {};
        Path path = result_;
        result_ = {};
        return path;
    }

private:
    void finish(Path path) {
        result_ = path;
        frames_.back().path = {};
        frames_.pop_back();
    }

    Path takeResult() {
        Path path = result_;
        result_ = {};
        return path;
    }

    void stepFindPath() {
        TraceFrame& f = frames_.back();
        switch (f.stage) {
            case TraceFrame::Stage::Start:
                f.path = engine_.descend(graph_, f.high, f.low, f.bloom, f.side);
                if (f.path.head == nullptr) {
                    failed_ = true;
                    return;
                }
                if (f.path.head == f.path.tail) return finish(f.path);
                f.w = f.path.tail;
                f.stage = TraceFrame::Stage::Opening;
                return openNext();
            case TraceFrame::Stage::Opened: {
                // The opened stretch starts with the vertex that was opened.
                const Path opened = takeResult();
                splice(graph_, f.path, f.w, opened);
                f.w = opened.head;
                return afterOpening();
            }
            default:
                return openNext();
        }
    }

    // Walks from the tail toward the head and opens the next foreign vertex.
    void openNext() {
        TraceFrame& f = frames_.back();
        for (;;) {
            f.w = f.w->prev;
            if (isForeign(vertexOf(graph_, f.w->vertex), f.bloom)) {
                f.stage = TraceFrame::Stage::Opened;
                frames_.push_back(TraceFrame::openBloom(f.w->vertex));
                return;
            }
            if (f.w->vertex == f.high) return finish(f.path);
        }
    }

    void afterOpening() {
        TraceFrame& f = frames_.back();
        if (f.w->vertex == f.high) return finish(f.path);
        f.stage = TraceFrame::Stage::Opening;
        openNext();
    }

    void stepOpenBloom() {
        TraceFrame& f = frames_.back();
        switch (f.stage) {
            case TraceFrame::Stage::Start:
                return startOpening(f);
            case TraceFrame::Stage::FirstHalfDone: {
                f.path = takeResult();
                f.stage = TraceFrame::Stage::SecondHalfDone;
                const TraceFrame second = TraceFrame::findPath(f.secondHigh, f.low, f.bloom, f.secondSide);
                frames_.push_back(second);
                return;
            }
            case TraceFrame::Stage::SecondHalfDone: {
                Path first = f.path;
                Path second = takeResult();
                reversePath(first);
                second.head->prev = first.tail;
                first.tail->next = second.head;
                return finish({first.head, second.tail});
            }
            default:
                return finish(takeResult());
        }
    }

    // An even vertex reaches the bud straight down; an odd one goes up to
    // the bridge that formed its bloom, across it, and down the other side.
    void startOpening(TraceFrame& f) {
        const Vertex& V = vertexOf(graph_, f.high);
        f.bloom = V.bloom;
        f.low = V.bud;
        if ((minLevel(graph_, static_cast<std::uint32_t>(f.high)) & 1u) == 0) {
            f.stage = TraceFrame::Stage::Direct;
            const TraceFrame direct = TraceFrame::findPath(f.high, f.low, f.bloom, kNoSide);
            frames_.push_back(direct);
            return;
        }
        std::uint32_t end1 = 0;
        std::uint32_t end2 = 0;
        if (!engine_.bloomBridge(graph_, static_cast<std::uint32_t>(f.bloom), end1, end2)) {
            failed_ = true;
            return;
        }
        const bool left = V.mark == kLeft;
        const auto firstHigh = static_cast<std::int32_t>(left ? end1 : end2);
        f.secondHigh = static_cast<std::int32_t>(left ? end2 : end1);
        const std::uint8_t firstSide = left ? kLeft : kRight;
        f.secondSide = left ? kRight : kLeft;
        f.stage = TraceFrame::Stage::FirstHalfDone;
        const TraceFrame firstTrace = TraceFrame::findPath(firstHigh, f.high, f.bloom, firstSide);
        frames_.push_back(firstTrace);
    }

    MatchingEngine& engine_;
    GraphData* graph_;
    BlockStack<TraceFrame> frames_;
    Path result_;
    bool failed_ = false;
};

// Flips the path's edges from the head on; if an edge is missing, flips
// back what it had flipped and reports failure.
bool MatchingEngine::flipAlong(GraphData* graph, const PathNode* head) {
    for (const PathNode* n = head; n != nullptr && n->next != nullptr; n = n->next) {
        const auto u = static_cast<std::uint32_t>(n->vertex);
        const auto v = static_cast<std::uint32_t>(n->next->vertex);
        if (flipEdge(graph, u, v)) continue;
        for (const PathNode* back = n; back != head;) {
            back = back->prev;
            flipEdge(graph, static_cast<std::uint32_t>(back->vertex), static_cast<std::uint32_t>(back->next->vertex));
        }
        return false;
    }
    return true;
}

// Takes the item, which sits at the head of the current bucket, back out.
void MatchingEngine::withdraw(GraphData* graph, [[maybe_unused]] SearchItem* item) {
    [[maybe_unused]] SearchItem* taken = takeItem(graph);
    assert(taken == item);
}

// Traces and flips one half. On failure the item is withdrawn and nothing
// stays flipped; the caller gives the item up.
bool MatchingEngine::traceHalf(GraphData* graph, SearchItem* item, std::int32_t high, std::int32_t low, std::uint8_t side,
               PathNode*& slot) {
    Path path = findPath(graph, high, low, 0, side);
    // The bridge search found this path, so tracing must find one too.
    assert(path.head != nullptr && "augmenting half is traced");
    if (path.head != nullptr && flipAlong(graph, path.head)) {
        slot = path.head;
        return true;
    }
    releasePath(graph, path.head);
    withdraw(graph, item);
    return false;
}

void MatchingEngine::undoLeftHalf(GraphData* graph) {
    flipAlong(graph, leftPath_);
    releasePath(graph, leftPath_);
    leftPath_ = nullptr;
}

bool MatchingEngine::firstVisit(GraphData* graph, SearchItem* item) {
    item->leftStage = 1;
    pushItem(graph, searchLevel, item);
    if (!traceHalf(graph, item, static_cast<std::int32_t>(item->first), item->second, kLeft, leftPath_)) {
        return false;
    }
    item->leftStage = 2;
    return true;
}

bool MatchingEngine::secondVisit(GraphData* graph, SearchItem* item) {
    item->rightStage = 1;
    pushItem(graph, searchLevel, item);
    bool traced;
    try {
        traced = traceHalf(graph, item, item->third, static_cast<std::int32_t>(item->fourth), kRight, rightPath_);
    } catch (...) {
        undoLeftHalf(graph);
        throw;
    }
    if (!traced) {
        undoLeftHalf(graph);
        return false;
    }
    item->rightStage = 2;
    return true;
}

void MatchingEngine::finishingVisit(GraphData* graph, SearchItem* item) {
    const bool bridged = flipEdge(graph, item->first, static_cast<std::uint32_t>(item->third));
    assert(bridged && "bridge ends are adjacent");
    if (!bridged) {
        flipAlong(graph, rightPath_);
        undoLeftHalf(graph);
        releasePathSlots(graph);
        return;
    }
    countAugmentation();
    erasePath(graph, leftPath_);
    erasePath(graph, rightPath_);
    releasePathSlots(graph);
}

bool MatchingEngine::bloomBridge(const GraphData* graph, std::uint32_t bloom, std::uint32_t& end1,
                                 std::uint32_t& end2) const {
    const BloomRecord* record = findBloomRecord(graph, bloom);
    // Every bloom a vertex lies in has its record.
    assert(record != nullptr && "bloom has a record");
    if (record == nullptr) return false;
    end1 = record->end1;
    end2 = record->end2;
    return true;
}

bool MatchingEngine::advanceAugmentation(GraphData* graph, SearchItem* item) {
    if (item->leftStage == 0) return firstVisit(graph, item);
    if (item->rightStage == 0) return secondVisit(graph, item);
    finishingVisit(graph, item);
    return false;
}

Path MatchingEngine::findPath(GraphData* graph, std::int32_t high, std::int32_t low, std::int32_t bloom,
                              std::uint8_t side) {
    return Tracer(*this, graph).run(TraceFrame::findPath(high, low, bloom, side));
}

Path MatchingEngine::openBloom(GraphData* graph, std::int32_t v) {
    return Tracer(*this, graph).run(TraceFrame::openBloom(v));
}

void reversePath(Path& path) {
    for (PathNode* n = path.head; n != nullptr;) {
        PathNode* next = n->next;
        n->next = n->prev;
        n->prev = next;
        n = next;
    }
    std::swap(path.head, path.tail);
}

bool MatchingEngine::flipEdge(GraphData* graph, std::uint32_t u, std::uint32_t v) {
    HalfEdge* h = graph->vertices[u].edges;
    while (h != nullptr && static_cast<std::uint32_t>(h->target) != v) h = h->next;
    assert(h != nullptr && "flipped vertices are adjacent");
    if (h == nullptr) return false;
    const std::uint8_t m = h->matched ? 0 : 1;
    h->twin->matched = m;
    h->matched = m;
    EngineArray<EdgeLink>& mates = cache_.mates;
    if (m) {
        mates[u] = h;
        mates[v] = h->twin;
    } else {
        if (mates[u] == h) mates[u] = nullptr;
        if (mates[v] == h->twin) mates[v] = nullptr;
    }
    return true;
}

void erasePath(GraphData* graph, const PathNode* head) {
    for (const PathNode* n = head; n != nullptr; n = n->next) {
        graph->vertices[n->vertex].erased = 1;
        eraseSuccessors(graph, static_cast<std::uint32_t>(n->vertex));
    }
}

// Each frame is the next successor half-edge still to be looked at; a newly
// erased vertex's successors are done before the rest of its parent's.
void eraseSuccessors(GraphData* graph, std::uint32_t v) {
    BlockStack<HalfEdge*> pending;
    HalfEdge* h = graph->vertices[v].successors;
    for (;;) {
        if (h == nullptr) {
            if (pending.empty()) return;
            h = pending.back();
            pending.pop_back();
            continue;
        }
        Vertex& T = graph->vertices[h->target];
        HalfEdge* rest = h->nextSucc;
        if (T.erased || --T.predCount != 0) {
            h = rest;
            continue;
        }
        T.erased = 1;
        pending.push_back(rest);
        h = T.successors;
    }
}

void releasePath(GraphData* graph, PathNode* head) noexcept {
    while (head != nullptr) {
        PathNode* next = head->next;
        releaseBlock(*graph->arena, head);
        head = next;
    }
}

void MatchingEngine::releasePathSlots(GraphData* graph) noexcept {
    releasePath(graph, leftPath_);
    releasePath(graph, rightPath_);
    leftPath_ = nullptr;
    rightPath_ = nullptr;
}

void MatchingEngine::clearVisitMarks(GraphData* graph) noexcept {
    kelpor::clearVisitMarks(graph);
    std::fill(cache_.traceCursors.begin(), cache_.traceCursors.end(), nullptr);
}

}  // namespace kelpor
