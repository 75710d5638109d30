#include "cli/checker/Checker.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <limits>
#include <numeric>

namespace kelpor {
namespace {

using Ends = std::pair<std::uint32_t, std::uint32_t>;

// Of the two halves of an edge, the one in the lower end's list; a loop has
// both halves in one list, and the one at the lower address stands for it.
bool isFirstHalf(std::uint32_t owner, const HalfEdge* half) {
    const auto target = static_cast<std::uint32_t>(half->target);
    return owner < target || (owner == target && std::less<const HalfEdge*>()(half, half->twin));
}

// Calls visit(owner, half) for every half-edge. On a large graph every list
// node is a cache miss, so the lists are walked several at a time, a step of
// each in turn, with the next nodes fetched ahead: the misses then overlap
// instead of waiting one by one.
template <class Visit>
void forEachHalfEdge(const GraphData* graph, Visit visit) {
    struct Lane {
        std::uint32_t owner;
        const HalfEdge* half;
    };
    constexpr std::uint32_t kLanes = 16;
    Lane lanes[kLanes];
    std::uint32_t nextOwner = 0;
    // Gives the lane the next non-empty list; false when none is left.
    auto startList = [&](Lane& lane) {
        for (; nextOwner < graph->vertexCount; ++nextOwner) {
            if (const HalfEdge* head = graph->vertices[nextOwner].edges; head != nullptr) {
                lane = {nextOwner++, head};
                return true;
            }
        }
        return false;
    };
    std::uint32_t active = 0;
    while (active < kLanes && startList(lanes[active])) ++active;
    while (active > 0) {
        for (std::uint32_t i = 0; i < active;) {
            Lane& lane = lanes[i];
            visit(lane.owner, lane.half);
            lane.half = lane.half->next;
            if (lane.half == nullptr && !startList(lane)) {
                lane = lanes[--active];
                continue;
            }
            __builtin_prefetch(lane.half);
            ++i;
        }
    }
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The first words of a line, split at blanks, and how many there are in all.
struct Words {
    static constexpr std::size_t kKept = 3;  // no line kind has more
    std::string_view word[kKept];
    std::size_t count = 0;
};

Words wordsOf(std::string_view line) {
    Words words;
    std::size_t i = 0;
    for (;;) {
        while (i < line.size() && isBlank(line[i])) ++i;
        if (i == line.size()) return words;
        const std::size_t start = i;
        while (i < line.size() && !isBlank(line[i])) ++i;
        if (words.count < Words::kKept) words.word[words.count] = line.substr(start, i - start);
        ++words.count;
    }
}

// A number of the solution: decimal digits only. On failure `error` says why,
// with `form` (the line's expected shape) for a word that is not a number.
struct Number {
    std::uint64_t value = 0;
    std::string error;
};

Number readNumber(std::string_view word, std::uint64_t limit, std::string_view noun, std::string_view form) {
    Number number;
    for (char c : word) {
        const bool digit = c >= '0' && c <= '9';
        if (!digit) {
            number.error = form;
            return number;
        }
        const auto value = static_cast<std::uint64_t>(c - '0');
        if (number.value > (limit - value) / 10) {
            number.error = std::string(noun) + " " + std::string(word) + " is too large";
            return number;
        }
        number.value = number.value * 10 + value;
    }
    return number;
}

constexpr std::uint64_t kVertexLimit = std::numeric_limits<std::uint32_t>::max();
constexpr std::string_view kSizeForm = "expected \"s <k>\"";
constexpr std::string_view kMatchedForm = "expected \"m <u> <v>\"";
constexpr std::string_view kBarrierForm = "expected \"b <v>\"";
constexpr std::string_view kClassForm = "expected \"v <v> D\", \"v <v> A\" or \"v <v> C\"";

std::string readSizeLine(const Words& words, std::uint64_t line, Solution& solution) {
    if (words.count != 2) return std::string(kSizeForm);
    if (solution.size) return "a second size line";
    Number size = readNumber(words.word[1], std::numeric_limits<std::uint64_t>::max(), "size", kSizeForm);
    if (size.error.empty()) {
        solution.size = size.value;
        solution.sizeLine = line;
    }
    return size.error;
}

std::string readMatchedLine(const Words& words, std::uint64_t line, Solution& solution) {
    if (words.count != 3) return std::string(kMatchedForm);
    Number u = readNumber(words.word[1], kVertexLimit, "vertex", kMatchedForm);
    if (!u.error.empty()) return u.error;
    Number v = readNumber(words.word[2], kVertexLimit, "vertex", kMatchedForm);
    if (!v.error.empty()) return v.error;
    solution.matched.emplace_back(static_cast<std::uint32_t>(u.value), static_cast<std::uint32_t>(v.value));
    solution.matchedLines.push_back(line);
    return {};
}

std::string readBarrierLine(const Words& words, std::uint64_t line, Solution& solution) {
    if (words.count != 2) return std::string(kBarrierForm);
    Number v = readNumber(words.word[1], kVertexLimit, "vertex", kBarrierForm);
    if (!v.error.empty()) return v.error;
    solution.barrier.push_back(static_cast<std::uint32_t>(v.value));
    solution.barrierLines.push_back(line);
    solution.hasBarrier = true;
    return {};
}

std::string readClassLine(const Words& words, std::uint64_t lineNumber, Solution& solution) {
    if (words.count != 3) return std::string(kClassForm);
    Number v = readNumber(words.word[1], kVertexLimit, "vertex", kClassForm);
    if (!v.error.empty()) return v.error;
    const std::string_view name = words.word[2];
    if (name != "D" && name != "A" && name != "C") return std::string(kClassForm);
    solution.classes.push_back({static_cast<std::uint32_t>(v.value), name[0], lineNumber});
    return {};
}

// Empty when the line is read; else what is wrong with it.
std::string readLine(const Words& words, std::uint64_t line, Solution& solution) {
    if (words.count == 0) return {};
    const std::string_view kind = words.word[0];
    if (kind == "c") return {};
    if (kind == "s") return readSizeLine(words, line, solution);
    if (kind == "m") return readMatchedLine(words, line, solution);
    if (kind == "b") return readBarrierLine(words, line, solution);
    if (kind == "v") return readClassLine(words, line, solution);
    return "expected \"s <k>\", \"m <u> <v>\", \"b <v>\", \"v <v> <class>\" or a comment \"c ...\"";
}

std::string counted(std::uint64_t count, std::string_view one, std::string_view many) {
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// A rule that broke, and the solution's line where it did, where one is to blame and known.
struct Broken {
    std::string rule;
    std::uint64_t line = 0;

    bool none() const { return rule.empty(); }
};

std::uint64_t lineOf(const std::vector<std::uint64_t>& lines, std::size_t k) { return k < lines.size() ? lines[k] : 0; }

Broken sizeRule(const Solution& solution) {
    if (!solution.size) return {"no size line \"s <k>\""};
    if (*solution.size == solution.matched.size()) return {};
    return {"size " + std::to_string(*solution.size) + " differs from the " +
                counted(solution.matched.size(), "matched edge", "matched edges") + " listed",
            solution.sizeLine};
}

bool inRange(std::uint32_t vertex, std::uint32_t n) { return vertex >= 1 && vertex <= n; }

std::string outOfRange(std::string_view noun, std::uint32_t vertex, std::uint32_t n) {
    return std::string(noun) + " " + std::to_string(vertex) + " out of range 1.." + std::to_string(n);
}

Broken rangeRule(const Solution& solution, std::uint32_t n) {
    for (std::size_t k = 0; k < solution.matched.size(); ++k) {
        for (std::uint32_t end : {solution.matched[k].first, solution.matched[k].second}) {
            if (!inRange(end, n)) return {outOfRange("vertex", end, n), lineOf(solution.matchedLines, k)};
        }
    }
    return {};
}

// The matched edges as normalized 64-bit keys in an open-addressing table,
// each with a flag set once the graph shows the edge. The table follows the
// matching's size, not the graph's: the graph's edges only stream past it.
class MatchedEdgeTable {
public:
    explicit MatchedEdgeTable(const std::vector<Ends>& matched) {
        std::size_t capacity = 16;
        unsigned bits = 4;
        while (capacity < 2 * matched.size()) {
            capacity *= 2;
            ++bits;
        }
        shift_ = 64 - bits;
        mask_ = capacity - 1;
        keys_.assign(capacity, kEmpty);
        inGraph_.assign(capacity, false);
        for (auto [u, v] : matched) {
            const std::uint64_t key = keyOf(u - 1, v - 1);
            keys_[slotOf(key)] = key;
        }
    }

    void markGraphEdge(std::uint32_t u, std::uint32_t v) {
        const std::uint64_t key = keyOf(u, v);
        const std::size_t slot = slotOf(key);
        if (keys_[slot] == key) inGraph_[slot] = true;
    }

    // For a pair that was in the matching given to the constructor.
    bool inGraph(std::uint32_t u, std::uint32_t v) const { return inGraph_[slotOf(keyOf(u, v))]; }

private:
    // No vertex is numbered 2^32 - 1, so no edge has this key.
    static constexpr std::uint64_t kEmpty = std::numeric_limits<std::uint64_t>::max();

    static std::uint64_t keyOf(std::uint32_t u, std::uint32_t v) {
        const auto [low, high] = std::minmax(u, v);
        return (static_cast<std::uint64_t>(low) << 32) | high;
    }

    // Where the key is, or the empty slot where it would go.
    std::size_t slotOf(std::uint64_t key) const {
        std::size_t slot = static_cast<std::size_t>((key * UINT64_C(0x9E3779B97F4A7C15)) >> shift_);
        while (keys_[slot] != kEmpty && keys_[slot] != key) slot = (slot + 1) & mask_;
        return slot;
    }

    std::vector<std::uint64_t> keys_;
    std::vector<bool> inGraph_;
    unsigned shift_ = 0;
    std::size_t mask_ = 0;
};

Broken edgeRule(const EdgeList& graph, const Solution& solution) {
    MatchedEdgeTable table(solution.matched);
    for (auto [u, v] : graph.edges) table.markGraphEdge(u, v);
    for (std::size_t k = 0; k < solution.matched.size(); ++k) {
        const auto [u, v] = solution.matched[k];
        if (!table.inGraph(u - 1, v - 1)) {
            return {"edge " + std::to_string(u) + " " + std::to_string(v) + " not in the graph",
                    lineOf(solution.matchedLines, k)};
        }
    }
    return {};
}

// The vertices the later rules keep tables for. Where n is at most eight
// times the edge ends and barrier lines, tables of n cost what the input
// costs, and every vertex keeps its own number. Elsewhere (a few edges
// among billions of vertices) only the vertices the rules can meet are
// numbered: the ends of the edges and the barrier's vertices, ascending,
// each found by a search. The others are isolated and outside S, and are
// only counted.
class VertexNumbers {
public:
    VertexNumbers(const EdgeList& graph, const std::vector<std::uint32_t>& barrier) : n_(graph.vertexCount) {
        const std::uint64_t entries = 2 * std::uint64_t{graph.edges.size()} + barrier.size();
        if (n_ / 8 <= entries) return;
        sparse_ = true;
        numbered_.reserve(entries);
        for (auto [u, v] : graph.edges) {
            numbered_.push_back(u);
            numbered_.push_back(v);
        }
        for (std::uint32_t v : barrier) {
            if (inRange(v, n_)) numbered_.push_back(v - 1);
        }
        std::sort(numbered_.begin(), numbered_.end());
        numbered_.erase(std::unique(numbered_.begin(), numbered_.end()), numbered_.end());
        numbered_.shrink_to_fit();
    }

    std::uint32_t count() const { return sparse_ ? static_cast<std::uint32_t>(numbered_.size()) : n_; }
    // The isolated vertices outside S that have no number.
    std::uint32_t unnumbered() const { return n_ - count(); }

    // Whether a 0-based vertex has a number: else it is isolated.
    bool has(std::uint32_t vertex) const {
        return !sparse_ || std::binary_search(numbered_.begin(), numbered_.end(), vertex);
    }

    // For a 0-based vertex that is an end of an edge or in the barrier.
    std::uint32_t of(std::uint32_t vertex) const {
        if (!sparse_) return vertex;
        return static_cast<std::uint32_t>(std::lower_bound(numbered_.begin(), numbered_.end(), vertex) -
                                          numbered_.begin());
    }

private:
    std::uint32_t n_;
    bool sparse_ = false;
    std::vector<std::uint32_t> numbered_;
};

// A matched loop names its vertex twice, and so is caught here too. Every
// matched end is an end of an edge by now.
Broken twiceRule(const Solution& solution, const VertexNumbers& numbers) {
    std::vector<bool> matched(numbers.count());
    for (std::size_t k = 0; k < solution.matched.size(); ++k) {
        for (std::uint32_t end : {solution.matched[k].first, solution.matched[k].second}) {
            const std::uint32_t number = numbers.of(end - 1);
            if (matched[number]) {
                return {"vertex " + std::to_string(end) + " matched twice", lineOf(solution.matchedLines, k)};
            }
            matched[number] = true;
        }
    }
    return {};
}

// Fills `inBarrier`, by number, with the barrier's vertices.
Broken barrierListRule(const Solution& solution, std::uint32_t n, const VertexNumbers& numbers,
                       std::vector<bool>& inBarrier) {
    inBarrier.assign(numbers.count(), false);
    for (std::size_t k = 0; k < solution.barrier.size(); ++k) {
        const std::uint32_t v = solution.barrier[k];
        if (!inRange(v, n)) return {outOfRange("barrier vertex", v, n), lineOf(solution.barrierLines, k)};
        const std::uint32_t number = numbers.of(v - 1);
        if (inBarrier[number]) {
            return {"barrier vertex " + std::to_string(v) + " listed twice", lineOf(solution.barrierLines, k)};
        }
        inBarrier[number] = true;
    }
    return {};
}

CheckResult brokenBy(Broken broken) { return {false, false, std::move(broken.rule), broken.line}; }

// Union-find over the numbered vertices: union by size, path halving.
class Components {
public:
    explicit Components(std::uint32_t n) : parent_(n), size_(n, 1) {
        std::iota(parent_.begin(), parent_.end(), 0u);
    }

    std::uint32_t find(std::uint32_t v) {
        while (parent_[v] != v) {
            parent_[v] = parent_[parent_[v]];
            v = parent_[v];
        }
        return v;
    }

    void join(std::uint32_t a, std::uint32_t b) {
        a = find(a);
        b = find(b);
        if (a == b) return;
        if (size_[a] < size_[b]) std::swap(a, b);
        parent_[b] = a;
        size_[a] += size_[b];
    }

    bool isOddRoot(std::uint32_t v) const { return parent_[v] == v && size_[v] % 2 == 1; }

private:
    std::vector<std::uint32_t> parent_;
    std::vector<std::uint32_t> size_;
};

// odd(G - S): the components of odd size once the vertices of S are gone;
// each vertex without a number is one on its own.
std::uint64_t oddComponentsWithout(const EdgeList& graph, const VertexNumbers& numbers,
                                   const std::vector<bool>& removed) {
    Components components(numbers.count());
    for (auto [u, v] : graph.edges) {
        const std::uint32_t a = numbers.of(u);
        const std::uint32_t b = numbers.of(v);
        if (!removed[a] && !removed[b]) components.join(a, b);
    }
    std::uint64_t odd = numbers.unnumbered();
    for (std::uint32_t c = 0; c < numbers.count(); ++c) odd += !removed[c] && components.isOddRoot(c);
    return odd;
}

// Which vertices an even alternating path from a free vertex reaches: with
// a maximum matching, exactly those that some maximum matching leaves free.
// Edmonds' search, over the numbered vertices, from every free vertex at
// once: an edge between two even vertices of one tree closes a blossom,
// whose odd vertices turn even. Of two blossoms, the one whose base lies
// deeper in its tree climbs first, so finding their common base costs what
// the blossoms shrunk number.
class EvenReach {
public:
    EvenReach(const EdgeList& graph, const VertexNumbers& numbers, const Solution& solution)
        : first_(std::size_t{numbers.count()} + 1, 0),
          mate_(numbers.count(), kNone),
          state_(numbers.count(), kUnreached),
          parent_(numbers.count(), kNone),
          depth_(numbers.count(), 0),
          blossoms_(numbers.count()),
          base_(numbers.count()) {
        neighboursOf(graph, numbers);
        for (auto [u, v] : solution.matched) {
            mate_[numbers.of(u - 1)] = numbers.of(v - 1);
            mate_[numbers.of(v - 1)] = numbers.of(u - 1);
        }
        std::iota(base_.begin(), base_.end(), 0u);
    }

    // Empty when the search ends; else the augmenting path that shows the
    // matching is not maximum, by the numbers of its last edge's ends.
    std::string search() {
        for (std::uint32_t v = 0; v < mate_.size(); ++v) {
            if (mate_[v] == kNone) reachEven(v, 0);
        }
        for (std::size_t next = 0; next < queue_.size(); ++next) {
            const std::uint32_t v = queue_[next];
            for (std::uint64_t i = first_[v]; i < first_[v + 1]; ++i) {
                if (!step(v, neighbours_[i])) return "an augmenting path ends in the edge of vertex numbers " +
                                                      std::to_string(v) + " and " + std::to_string(neighbours_[i]);
            }
        }
        return {};
    }

    // A numbered vertex's class once the search has ended.
    char classOf(std::uint32_t v) const {
        if (state_[v] == kEven) return 'D';
        for (std::uint64_t i = first_[v]; i < first_[v + 1]; ++i) {
            if (state_[neighbours_[i]] == kEven) return 'A';
        }
        return 'C';
    }

private:
    static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
    static constexpr char kUnreached = 0;
    static constexpr char kEven = 1;
    static constexpr char kOdd = 2;

    // The numbered graph as rows of neighbours, loops left out.
    void neighboursOf(const EdgeList& graph, const VertexNumbers& numbers) {
        for (auto [u, v] : graph.edges) {
            if (u == v) continue;
            ++first_[numbers.of(u) + 1];
            ++first_[numbers.of(v) + 1];
        }
        std::partial_sum(first_.begin(), first_.end(), first_.begin());
        neighbours_.resize(first_.back());
        std::vector<std::uint64_t> filled(first_.begin(), first_.end() - 1);
        for (auto [u, v] : graph.edges) {
            if (u == v) continue;
            const std::uint32_t a = numbers.of(u);
            const std::uint32_t b = numbers.of(v);
            neighbours_[filled[a]++] = b;
            neighbours_[filled[b]++] = a;
        }
    }

    void reachEven(std::uint32_t v, std::uint32_t depth) {
        state_[v] = kEven;
        depth_[v] = depth;
        queue_.push_back(v);
    }

    std::uint32_t baseOf(std::uint32_t v) { return base_[blossoms_.find(v)]; }

    // The edge from even v to w; false when it closes an augmenting path.
    bool step(std::uint32_t v, std::uint32_t w) {
        if (state_[w] == kUnreached) {
            state_[w] = kOdd;
            parent_[w] = v;
            depth_[w] = depth_[v] + 1;
            reachEven(mate_[w], depth_[v] + 2);
            return true;
        }
        if (state_[w] != kEven) return true;
        std::uint32_t a = baseOf(v);
        std::uint32_t b = baseOf(w);
        while (a != b) {
            if (depth_[a] < depth_[b]) std::swap(a, b);
            if (depth_[a] == 0) return false;  // two roots: two trees
            a = baseOf(parent_[mate_[a]]);
        }
        shrinkUpTo(v, a);
        shrinkUpTo(w, a);
        return true;
    }

    void shrinkUpTo(std::uint32_t v, std::uint32_t base) {
        for (std::uint32_t b = baseOf(v); b != base; b = baseOf(parent_[mate_[b]])) {
            const std::uint32_t stem = mate_[b];
            blossoms_.join(b, base);
            blossoms_.join(stem, base);
            base_[blossoms_.find(base)] = base;
            state_[stem] = kEven;
            queue_.push_back(stem);
        }
    }

    std::vector<std::uint64_t> first_;  // row v is neighbours_[first_[v] .. first_[v + 1])
    std::vector<std::uint32_t> neighbours_;
    std::vector<std::uint32_t> mate_;
    std::vector<char> state_;
    std::vector<std::uint32_t> parent_;  // an odd vertex's: the even vertex that reached it
    std::vector<std::uint32_t> depth_;   // in its tree, as first reached
    Components blossoms_;
    std::vector<std::uint32_t> base_;  // by blossom root
    std::vector<std::uint32_t> queue_;
};

// Every class line names a vertex, and every vertex has one line.
Broken classListRule(const Solution& solution, std::uint32_t n) {
    for (const ClassLine& c : solution.classes) {
        if (!inRange(c.vertex, n)) return {outOfRange("vertex", c.vertex, n), c.line};
    }
    std::vector<ClassLine> byVertex = solution.classes;
    std::sort(byVertex.begin(), byVertex.end(), [](const ClassLine& a, const ClassLine& b) {
        return a.vertex != b.vertex ? a.vertex < b.vertex : a.line < b.line;
    });
    const ClassLine* again = nullptr;  // the earliest line that repeats a vertex
    std::uint32_t missing = 0;         // the lowest vertex without a line, 0 if none
    std::uint32_t expected = 1;
    for (std::size_t i = 0; i < byVertex.size(); ++i) {
        const ClassLine& c = byVertex[i];
        if (i > 0 && byVertex[i - 1].vertex == c.vertex) {
            if (again == nullptr || c.line < again->line) again = &c;
            continue;
        }
        if (c.vertex != expected && missing == 0) missing = expected;
        expected = c.vertex + 1;
    }
    if (missing == 0 && expected - 1 != n) missing = expected;
    if (again != nullptr) {
        const auto first = std::lower_bound(byVertex.begin(), byVertex.end(), again->vertex,
                                            [](const ClassLine& c, std::uint32_t v) { return c.vertex < v; });
        return {"vertex " + std::to_string(again->vertex) + " has a second class line (the first is line " +
                    std::to_string(first->line) + ")",
                again->line};
    }
    if (missing != 0) return {"vertex " + std::to_string(missing) + " has no class line \"v <v> <class>\""};
    return {};
}

// What the class lines held, once they are confirmed.
std::string classesSummary(const Solution& solution) {
    if (solution.classes.empty()) return {};
    std::uint64_t in[3] = {0, 0, 0};
    for (const ClassLine& c : solution.classes) ++in[c.name == 'D' ? 0 : c.name == 'A' ? 1 : 2];
    return "; the classes hold: " + std::to_string(in[0]) + " in D, " + std::to_string(in[1]) + " in A, " +
           std::to_string(in[2]) + " in C";
}

std::string whyInClass(char name) {
    if (name == 'D') return "D (an even alternating path from a free vertex reaches it)";
    if (name == 'A') return "A (outside D, with a neighbour in D)";
    return "C (outside D, with no neighbour in D)";
}

// The classes against their definition, once the matching is proved
// maximum: D by the search; A and C by each vertex's neighbours.
Broken classesRule(const EdgeList& graph, const Solution& solution, const VertexNumbers& numbers) {
    EvenReach reach(graph, numbers, solution);
    if (std::string path = reach.search(); !path.empty()) return {"the matching is not maximum: " + path};
    for (const ClassLine& c : solution.classes) {
        // A vertex without a number is isolated, and so free.
        const char actual = numbers.has(c.vertex - 1) ? reach.classOf(numbers.of(c.vertex - 1)) : 'D';
        if (actual != c.name) {
            return {"vertex " + std::to_string(c.vertex) + " is in " + whyInClass(actual) + ", not " + c.name, c.line};
        }
    }
    return {};
}

}  // namespace

EdgeList edgeListOf(const EdgeEnds& edges) {
    EdgeList list;
    list.vertexCount = edges.vertexCount;
    list.edges.reserve(edges.edgeCount());
    for (std::uint64_t k = 0; k < edges.edgeCount(); ++k) {
        list.edges.emplace_back(edges.ends[2 * k] - 1, edges.ends[2 * k + 1] - 1);
    }
    return list;
}

EdgeList edgeListOf(const GraphData* graph) {
    EdgeList list;
    list.vertexCount = graph->vertexCount;
    forEachHalfEdge(graph, [&list](std::uint32_t owner, const HalfEdge* half) {
        if (isFirstHalf(owner, half)) list.edges.emplace_back(owner, static_cast<std::uint32_t>(half->target));
    });
    return list;
}

SolutionParse parseSolution(std::string_view text, Solution& solution) {
    solution = Solution{};
    std::uint64_t lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (std::string wrong = readLine(wordsOf(line), lineNumber, solution); !wrong.empty()) {
            return {false, "line " + std::to_string(lineNumber) + ": " + wrong};
        }
    }
    return {true, {}};
}

CheckResult checkSolution(const EdgeList& graph, const Solution& solution) {
    const std::uint32_t n = graph.vertexCount;
    Broken broken = sizeRule(solution);
    if (broken.none()) broken = rangeRule(solution, n);
    if (broken.none()) broken = edgeRule(graph, solution);
    if (!broken.none()) return brokenBy(std::move(broken));
    const VertexNumbers numbers(graph, solution.barrier);
    broken = twiceRule(solution, numbers);
    if (!broken.none()) return brokenBy(std::move(broken));

    const std::uint64_t size = solution.matched.size();
    const std::string edges = counted(size, "edge", "edges");
    // Without "b" lines the barrier may still be the empty set, which
    // kelpor-match lists as no lines at all: it proves the matching when the
    // odd components of G alone reach the bound, and is no claim otherwise.
    std::vector<bool> inBarrier;
    if (solution.hasBarrier) {
        broken = barrierListRule(solution, n, numbers, inBarrier);
        if (!broken.none()) return brokenBy(std::move(broken));
    } else {
        inBarrier.assign(numbers.count(), false);
    }
    // By Tutte-Berge every matching has at most this many edges, so a
    // matching that reaches it is maximum.
    const std::uint64_t odd = oddComponentsWithout(graph, numbers, inBarrier);
    const std::uint64_t bound = (n + solution.barrier.size() - odd) / 2;
    if (bound != size && !solution.hasBarrier && !solution.classes.empty()) {
        return {false, false, "class lines need a maximum matching, and no barrier proves this one maximum"};
    }
    if (bound != size && !solution.hasBarrier) {
        return {true, false, "valid matching of " + edges + " (no barrier given to prove it maximum)"};
    }
    if (bound != size) {
        return {false, false,
                "barrier bound " + std::to_string(bound) + " differs from matching size " + std::to_string(size)};
    }
    if (!solution.classes.empty()) {
        broken = classListRule(solution, n);
        if (broken.none()) broken = classesRule(graph, solution, numbers);
        if (!broken.none()) return {false, true, std::move(broken.rule), broken.line};
    }
    const std::string barrier = solution.barrier.empty()
                                    ? std::string("the empty barrier")
                                    : "a barrier of " + counted(solution.barrier.size(), "vertex", "vertices");
    return {true, true,
            "maximum matching of " + edges + ", proved by " + barrier + " leaving " +
                counted(odd, "odd component", "odd components") + classesSummary(solution)};
}

}  // namespace kelpor
