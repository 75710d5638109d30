#include "engine/CompactGraph.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <new>

#include "engine/Parallel.h"

namespace kelpor {
namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFFu;
// Where at most one number in this many has no edge, the numbers are the
// compact numbers: a table from numbers to compact vertices would cost more
// than the few empty lists.
constexpr std::uint32_t kFewUnused = 16;
// Where there are more than this many numbers an edge, a table per number
// would cost more than the edges: the compact vertices come from sorting
// the ends instead.
constexpr std::uint64_t kNumbersPerEdge = 8;

constexpr std::uint32_t kListSeed = 0x3C6EF372u;

// How many edges ahead the fill asks for what it will write.
constexpr std::uint64_t kAhead = 8;

// A bijection of the 32-bit numbers that scatters near ones.
std::uint32_t mix(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    return x ^ (x >> 16);
}

// Adds one to a counter other threads may add to at the same time, and
// returns its value before.
std::uint32_t bump(std::uint32_t& counter, bool shared) {
    if (!shared) return counter++;
    return std::atomic_ref<std::uint32_t>(counter).fetch_add(1, std::memory_order_relaxed);
}

// Gives the whole pages inside [begin, end) back to the system; they read
// as zeros if touched again.
void releasePages(std::uint32_t* begin, std::uint32_t* end) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto first = (reinterpret_cast<std::uintptr_t>(begin) + page - 1) & ~(page - 1);
    const auto last = reinterpret_cast<std::uintptr_t>(end) & ~(page - 1);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

// The build's watch, asked on the calling thread only, and the stop it
// said, which every thread sees.
class SharedWatch {
public:
    explicit SharedWatch(const BuildWatch& watch) : watch_(watch) {}

    // On the calling thread; once it has said stop, the watch is not asked again.
    bool ask() {
        if (stopped()) return false;
        if (watch_.keepGoing && !watch_.keepGoing()) stopped_.store(true, std::memory_order_relaxed);
        return !stopped();
    }
    bool stopped() const { return stopped_.load(std::memory_order_relaxed); }

    // work(from, to) over [begin, end) in pieces. Between two, block 0 (the
    // calling thread's) asks; the other blocks only look for a stop, more
    // often, as they wait on no question.
    template <class Work>
    void inPieces(unsigned block, std::uint64_t begin, std::uint64_t end, Work&& work) {
        const std::uint64_t piece =
            std::max<std::uint64_t>(block == 0 ? watch_.itemsPerQuestion : watch_.itemsPerLook, 1);
        for (std::uint64_t from = begin; from < end;) {
            if (from != begin && (block == 0 ? !ask() : stopped())) return;
            const std::uint64_t to = end - from > piece ? from + piece : end;
            work(from, to);
            from = to;
        }
    }

    // On the calling thread, in a loop of uneven steps: asks once `done`
    // items reach `mark`, and sets the next mark.
    bool askAt(std::uint64_t done, std::uint64_t& mark) {
        if (done < mark) return true;
        mark = done + watch_.itemsPerQuestion;
        return ask();
    }

    // The same within a block's loop of uneven steps: block 0 asks, the
    // others look for a stop.
    bool goOn(unsigned block, std::uint64_t done, std::uint64_t& mark) {
        if (block == 0) return askAt(done, mark);
        if (done < mark) return true;
        mark = done + std::max<std::uint64_t>(watch_.itemsPerLook, 1);
        return !stopped();
    }

private:
    const BuildWatch& watch_;
    std::atomic<bool> stopped_{false};
};

// Count, then fill: each end is counted for its owner, the lists get their
// places in one array, and each edge is written into both its ends' lists.
// The watch is asked before each of the three stages, and within them.
class Builder {
public:
    Builder(std::uint32_t vertexCount, const std::uint32_t* ends, std::uint32_t* writable, std::uint64_t edgeCount,
            unsigned threads, const BuildWatch& watch, std::uint64_t leastToTakeApart = 0)
        : n_(vertexCount), ends_(ends), writable_(writable), m_(edgeCount), threads_(threads),
          leastToTakeApart_(leastToTakeApart), watch_(watch) {}

    CompactGraph build() {
        if (watch_.ask()) number();
        if (watch_.ask()) fill();
        if (watch_.ask()) orderLists();
        if (!watch_.stopped()) return std::move(graph_);
        CompactGraph none;
        none.stopped = true;
        return none;
    }

private:
    void number() {
        if (std::uint64_t{n_} / kNumbersPerEdge > m_) {
            numberBySorting();
        } else {
            numberByCounting();
        }
    }

    void orderLists() {
        if (threadsFor(threads_, m_) == 1) {
            dropRepeatsKeepingOrder();
            return;
        }
        sortAndDropRepeats();
    }

    // Every number's degree, loops left out.
    Array<std::uint32_t> countDegrees() {
        Array<std::uint32_t> degree(std::uint64_t{n_} + 1);
        const unsigned blocks = threadsFor(threads_, m_);
        forEachBlock(blocks, m_, [&](unsigned block, std::uint64_t begin, std::uint64_t end) {
            watch_.inPieces(block, begin, end, [&](std::uint64_t from, std::uint64_t to) {
                for (std::uint64_t k = from; k < to; ++k) {
                    // As in the fill: an atomic add waits for its counter.
                    if (k + kAhead < to) {
                        __builtin_prefetch(&degree[ends_[2 * (k + kAhead)] - 1], 1);
                        __builtin_prefetch(&degree[ends_[2 * (k + kAhead) + 1] - 1], 1);
                    }
                    const std::uint32_t u = ends_[2 * k] - 1;
                    const std::uint32_t v = ends_[2 * k + 1] - 1;
                    if (u == v) continue;
                    bump(degree[u], blocks > 1);
                    bump(degree[v], blocks > 1);
                }
            });
        });
        return degree;
    }

    // Per block of numbers: how many have an edge, the sum of their degrees,
    // and the block's first degree, read before any block writes over it.
    struct DegreeSums {
        std::uint32_t used = 0;
        std::uint64_t total = 0;
        std::uint32_t first = 0;
    };

    void numberByCounting() {
        Array<std::uint32_t> degree = countDegrees();
        std::vector<DegreeSums> sums(threadsFor(threads_, n_));
        forEachBlock(static_cast<unsigned>(sums.size()), n_, [&](unsigned block, std::uint64_t begin, std::uint64_t end) {
            DegreeSums& sum = sums[block];
            sum.first = begin < end ? degree[begin] : 0;
            watch_.inPieces(block, begin, end, [&](std::uint64_t from, std::uint64_t to) {
                for (std::uint64_t v = from; v < to; ++v) {
                    sum.used += degree[v] != 0 ? 1 : 0;
                    sum.total += degree[v];
                }
            });
        });
        if (watch_.stopped()) return;
        std::uint32_t used = 0;
        for (const DegreeSums& sum : sums) used += sum.used;
        if (n_ - used <= n_ / kFewUnused) {
            numberAsGiven(std::move(degree), sums);
        } else {
            numberThoseWithEdges(std::move(degree), used);
        }
    }

    // The numbers are the compact numbers; the degrees become the offsets
    // in place, in the fill's form: offsets[v + 1] is where v's list starts.
    // A block of numbers a thread, each starting where the blocks before it end.
    void numberAsGiven(Array<std::uint32_t> degree, const std::vector<DegreeSums>& sums) {
        graph_.count = n_;
        graph_.originalOf = CompactNumbers(n_);
        const auto blocks = static_cast<unsigned>(sums.size());
        std::vector<std::uint64_t> startOf(blocks + 1, 0);
        for (unsigned block = 0; block < blocks; ++block) startOf[block + 1] = startOf[block] + sums[block].total;
        forEachBlock(blocks, n_, [&](unsigned block, std::uint64_t begin, std::uint64_t end) {
            std::uint64_t start = startOf[block];
            std::uint32_t degreeOfV = sums[block].first;
            watch_.inPieces(block, begin, end, [&](std::uint64_t from, std::uint64_t to) {
                for (std::uint64_t v = from; v < to; ++v) {
                    // v + 1's degree goes under the start written there; the next block's is its own.
                    const std::uint32_t next = v + 1 < end ? degree[v + 1] : 0;
                    degree[v + 1] = static_cast<std::uint32_t>(start);
                    start += degreeOfV;
                    degreeOfV = next;
                }
            });
        });
        degree[0] = 0;
        graph_.offsets = std::move(degree);
        graph_.targets = Array<std::uint32_t>(startOf[blocks]);
    }

    // Compact numbers for the numbers with an edge; the degrees become the
    // table from numbers to compact numbers.
    void numberThoseWithEdges(Array<std::uint32_t> degree, std::uint32_t used) {
        graph_.count = used;
        std::vector<std::uint32_t> originalOf;
        originalOf.reserve(used);
        graph_.offsets = Array<std::uint32_t>(std::uint64_t{used} + 1);
        std::uint64_t total = 0;
        watch_.inPieces(0, 0, n_, [&](std::uint64_t from, std::uint64_t to) {
            for (auto v = static_cast<std::uint32_t>(from); v < to; ++v) {
                if (degree[v] == 0) {
                    degree[v] = kNone;
                    continue;
                }
                const auto c = static_cast<std::uint32_t>(originalOf.size());
                originalOf.push_back(v);
                graph_.offsets[c + 1] = static_cast<std::uint32_t>(total);
                total += degree[v];
                degree[v] = c;
            }
        });
        index_ = std::move(degree);
        graph_.originalOf = CompactNumbers(std::move(originalOf));
        graph_.targets = Array<std::uint32_t>(total);
    }

    // Where most numbers have no edge: the ends sorted give the numbers
    // with one, and their degrees.
    void numberBySorting() {
        std::vector<std::uint32_t> all;
        all.reserve(2 * m_);
        watch_.inPieces(0, 0, m_, [&](std::uint64_t from, std::uint64_t to) {
            for (std::uint64_t k = from; k < to; ++k) {
                if (ends_[2 * k] == ends_[2 * k + 1]) continue;
                all.push_back(ends_[2 * k] - 1);
                all.push_back(ends_[2 * k + 1] - 1);
            }
        });
        if (watch_.stopped()) return;
        std::sort(all.begin(), all.end());
        std::vector<std::uint32_t> originalOf;
        std::vector<std::uint32_t> degrees;
        std::uint64_t mark = 0;
        for (std::size_t i = 0; i < all.size();) {
            if (!watch_.askAt(i, mark)) return;
            std::size_t j = i;
            while (j < all.size() && all[j] == all[i]) ++j;
            originalOf.push_back(all[i]);
            degrees.push_back(static_cast<std::uint32_t>(j - i));
            i = j;
        }
        all = {};
        graph_.count = static_cast<std::uint32_t>(originalOf.size());
        graph_.originalOf = CompactNumbers(std::move(originalOf));
        graph_.offsets = Array<std::uint32_t>(std::uint64_t{graph_.count} + 1);
        std::uint64_t total = 0;
        watch_.inPieces(0, 0, graph_.count, [&](std::uint64_t from, std::uint64_t to) {
            for (std::uint64_t c = from; c < to; ++c) {
                graph_.offsets[c + 1] = static_cast<std::uint32_t>(total);
                total += degrees[c];
            }
        });
        graph_.targets = Array<std::uint32_t>(total);
    }

    std::uint32_t compactOf(std::uint32_t end) const {
        return index_.empty() ? graph_.originalOf.placeOf(end - 1) : index_[end - 1];
    }

    void place(std::uint32_t owner, std::uint32_t neighbour, bool shared) {
        graph_.targets[bump(graph_.offsets[owner + 1], shared)] = neighbour;
    }

    // A place is two misses, the owner's cursor, then the slot it points at,
    // and on several threads the atomic add holds its thread up until the
    // cursor is in: both are asked for ahead, the cursor first, for the
    // owners this round places. The cursor read ahead may be stale by the
    // add; it only says where to look. `ends(j)` are edge j's compact ends.
    template <class Ends, class Placed>
    void askAhead(std::uint64_t k, std::uint64_t to, Ends&& ends, Placed&& placed) {
        if (k + 2 * kAhead >= to) return;
        for (const std::uint32_t c : ends(k + 2 * kAhead)) {
            if (placed(c)) __builtin_prefetch(&graph_.offsets[c + 1], 1);
        }
        for (const std::uint32_t c : ends(k + kAhead)) {
            if (!placed(c)) continue;
            const std::uint32_t at = std::atomic_ref<std::uint32_t>(graph_.offsets[c + 1]).load(std::memory_order_relaxed);
            if (at < graph_.targets.size()) __builtin_prefetch(&graph_.targets[at], 1);
        }
    }

    std::array<std::uint32_t, 2> compactEnds(const std::uint32_t* ends, std::uint64_t k) const {
        return {compactOf(ends[2 * k]), compactOf(ends[2 * k + 1])};
    }

    // With the ends to overwrite, in two rounds: first the lists of the
    // upper half of the array, the edges still needed kept (as compact
    // numbers) at the front of their block and the rest of its pages given
    // back; then the lower half from what was kept. The edge list shrinks
    // while the adjacency grows, and neither half of the adjacency is written
    // while the whole edge list is still there.
    void fill() {
        const unsigned blocks = threadsFor(threads_, m_);
        const bool shared = blocks > 1;
        if (writable_ == nullptr || m_ < leastToTakeApart_) {
            forEachBlock(blocks, m_, [&](unsigned block, std::uint64_t begin, std::uint64_t end) {
                watch_.inPieces(block, begin, end, [&](std::uint64_t from, std::uint64_t to) {
                    const auto ends = [&](std::uint64_t j) { return compactEnds(ends_, j); };
                    for (std::uint64_t k = from; k < to; ++k) {
                        askAhead(k, to, ends, [](std::uint32_t) { return true; });
                        if (ends_[2 * k] == ends_[2 * k + 1]) continue;
                        const std::uint32_t u = compactOf(ends_[2 * k]);
                        const std::uint32_t v = compactOf(ends_[2 * k + 1]);
                        place(u, v, shared);
                        place(v, u, shared);
                    }
                });
            });
        } else {
            fillInTwoRounds(blocks, shared);
        }
        graph_.offsets[0] = 0;
    }

    void fillInTwoRounds(unsigned blocks, bool shared) {
        const std::uint32_t* starts = graph_.offsets.data() + 1;
        const auto split = static_cast<std::uint32_t>(
            std::lower_bound(starts, starts + graph_.count, graph_.targets.size() / 2) - starts);
        std::vector<std::uint64_t> keptEnd(blocks);
        const auto upper = [split](std::uint32_t c) { return c >= split; };
        forEachBlock(blocks, m_, [&](unsigned block, std::uint64_t begin, std::uint64_t end) {
            std::uint64_t kept = begin;
            watch_.inPieces(block, begin, end, [&](std::uint64_t from, std::uint64_t to) {
                const auto ends = [&](std::uint64_t j) { return compactEnds(writable_, j); };
                for (std::uint64_t k = from; k < to; ++k) {
                    askAhead(k, to, ends, upper);
                    if (writable_[2 * k] == writable_[2 * k + 1]) continue;
                    const std::uint32_t u = compactOf(writable_[2 * k]);
                    const std::uint32_t v = compactOf(writable_[2 * k + 1]);
                    if (u >= split) place(u, v, shared);
                    if (v >= split) place(v, u, shared);
                    if (u >= split && v >= split) continue;
                    writable_[2 * kept] = u;
                    writable_[2 * kept + 1] = v;
                    ++kept;
                }
            });
            keptEnd[block] = kept;
            releasePages(writable_ + 2 * kept, writable_ + 2 * end);
        });
        if (watch_.stopped()) return;
        forEachBlock(blocks, m_, [&](unsigned block, std::uint64_t begin, std::uint64_t) {
            watch_.inPieces(block, begin, keptEnd[block], [&](std::uint64_t from, std::uint64_t to) {
                const auto ends = [&](std::uint64_t j) {
                    return std::array<std::uint32_t, 2>{writable_[2 * j], writable_[2 * j + 1]};
                };
                for (std::uint64_t k = from; k < to; ++k) {
                    askAhead(k, to, ends, [&](std::uint32_t c) { return !upper(c); });
                    const std::uint32_t u = writable_[2 * k];
                    const std::uint32_t v = writable_[2 * k + 1];
                    if (u < split) place(u, v, shared);
                    if (v < split) place(v, u, shared);
                }
            });
            releasePages(writable_ + 2 * begin, writable_ + 2 * keptEnd[block]);
        });
    }

    // On several threads, each list in an order of its own: the same however
    // the threads interleaved, and set neither by the input's order nor by the numbers,
    // so that no two vertices prefer neighbours alike (in number order, all
    // would look at the least numbers first, and the start and the searches
    // then cost up to twice the steps on random graphs). Repeats end up side
    // by side, and each block of lists drops its own to the block's front;
    // then the blocks close up, in order, on the calling thread.
    void sortAndDropRepeats() {
        const ListBlocks cut = listBlocks();
        const auto blocks = static_cast<unsigned>(cut.firstList.size() - 1);
        std::vector<std::uint64_t> keptEnd(blocks);
        forEachBlock(blocks, blocks, [&](unsigned block, std::uint64_t, std::uint64_t) {
            keptEnd[block] = sortBlock(block, cut);
        });
        if (watch_.stopped()) return;
        std::vector<std::uint64_t> shift(blocks);
        std::uint64_t kept = 0;
        std::uint64_t mark = 0;
        for (unsigned block = 0; block < blocks; ++block) {
            if (!watch_.askAt(kept, mark)) return;
            const std::uint64_t start = cut.startOf[block];
            shift[block] = start - kept;
            if (shift[block] != 0) {
                std::memmove(graph_.targets.data() + kept, graph_.targets.data() + start,
                             (keptEnd[block] - start) * sizeof(std::uint32_t));
            }
            kept += keptEnd[block] - start;
        }
        forEachBlock(blocks, blocks, [&](unsigned block, std::uint64_t, std::uint64_t) {
            if (shift[block] == 0) return;
            for (std::uint32_t c = cut.firstList[block]; c < cut.firstList[block + 1]; ++c) {
                graph_.offsets[c] -= static_cast<std::uint32_t>(shift[block]);
            }
        });
        graph_.offsets[graph_.count] = static_cast<std::uint32_t>(kept);
        graph_.targets.shrink(kept);
    }

    // Lists cut into blocks of about equal entries, fixed before any list
    // changes: block b holds the lists that start in its share of the entries.
    struct ListBlocks {
        std::vector<std::uint32_t> firstList;  // blocks + 1, the last the list count
        std::vector<std::uint64_t> startOf;    // where each block's entries start, as filled
    };

    ListBlocks listBlocks() const {
        const std::uint64_t total = graph_.targets.size();
        const unsigned blocks = threadsFor(threads_, total);
        const std::uint32_t* offsets = graph_.offsets.data();
        ListBlocks cut;
        for (unsigned b = 0; b <= blocks; ++b) {
            const std::uint64_t at = total / blocks * b + std::min<std::uint64_t>(b, total % blocks);
            const auto c = static_cast<std::uint32_t>(std::lower_bound(offsets, offsets + graph_.count, at) - offsets);
            cut.firstList.push_back(b == blocks ? graph_.count : c);
            cut.startOf.push_back(offsets[cut.firstList.back()]);
        }
        return cut;
    }

    // Sorts each list of the block and keeps its distinct entries, packed
    // from the block's start; each list's offset becomes where its kept
    // entries start. Returns where the block's kept entries end.
    std::uint64_t sortBlock(unsigned block, const ListBlocks& cut) {
        std::uint32_t* t = graph_.targets.data();
        std::uint32_t* offsets = graph_.offsets.data();
        const std::uint32_t last = cut.firstList[block + 1];
        std::vector<std::uint64_t> keyed;
        std::uint64_t kept = cut.startOf[block];
        std::uint64_t mark = 0;
        for (std::uint32_t c = cut.firstList[block]; c < last; ++c) {
            const std::uint64_t from = offsets[c];
            if (!watch_.goOn(block, from - cut.startOf[block], mark)) break;
            // The next block's first offset is its own to rewrite.
            const std::uint64_t to = c + 1 < last ? offsets[c + 1] : cut.startOf[block + 1];
            sortList(c, t + from, t + to, keyed);
            offsets[c] = static_cast<std::uint32_t>(kept);
            for (std::uint64_t i = from; i < to; ++i) {
                if (i == from || t[i] != t[i - 1]) t[kept++] = t[i];
            }
        }
        return kept;
    }

    // By (rank, number), the ranks salted with the list's own vertex, each
    // worked out once: a short list's keys are sorted where they were made.
    static void sortList(std::uint32_t c, std::uint32_t* begin, std::uint32_t* end, std::vector<std::uint64_t>& keyed) {
        constexpr std::ptrdiff_t kShortList = 32;
        const std::uint32_t salt = mix(c ^ kListSeed);
        const auto key = [salt](std::uint32_t w) { return std::uint64_t{mix(w ^ salt)} << 32 | w; };
        if (end - begin <= kShortList) {
            std::uint64_t keys[kShortList];
            const std::ptrdiff_t size = end - begin;
            for (std::ptrdiff_t i = 0; i < size; ++i) {
                const std::uint64_t k = key(begin[i]);
                std::ptrdiff_t j = i;
                for (; j > 0 && keys[j - 1] > k; --j) keys[j] = keys[j - 1];
                keys[j] = k;
            }
            for (std::ptrdiff_t i = 0; i < size; ++i) begin[i] = static_cast<std::uint32_t>(keys[i]);
            return;
        }
        keyed.clear();
        for (const std::uint32_t* w = begin; w != end; ++w) keyed.push_back(key(*w));
        std::sort(keyed.begin(), keyed.end());
        for (std::uint64_t k : keyed) *begin++ = static_cast<std::uint32_t>(k);
    }

    // On one thread the lists are filled in the edges' order, as the input
    // gave them: no order of its own is needed to make the run the same
    // every time, and sorting would cost more than the fill on dense graphs.
    // Each neighbour is kept where it first appears.
    void dropRepeatsKeepingOrder() {
        Array<std::uint32_t> seenFrom(graph_.count);  // c + 1 of the last list that kept it
        keepInEachList([&](std::uint32_t c, const std::uint32_t* list, std::uint64_t i) {
            if (seenFrom[list[i]] == c + 1) return false;
            seenFrom[list[i]] = c + 1;
            return true;
        });
    }

    // Keeps entry i of list c where keep(c, list, i) says so, closing the gaps.
    template <class Keep>
    void keepInEachList(Keep&& keep) {
        std::uint32_t* t = graph_.targets.data();
        std::uint32_t* offsets = graph_.offsets.data();
        std::uint64_t kept = 0;
        std::uint64_t start = 0;
        std::uint64_t mark = 0;
        for (std::uint32_t c = 0; c < graph_.count; ++c) {
            if (!watch_.askAt(start, mark)) return;
            const std::uint64_t end = offsets[c + 1];
            offsets[c] = static_cast<std::uint32_t>(kept);
            for (std::uint64_t i = 0; i < end - start; ++i) {
                if (keep(c, t + start, i)) t[kept++] = t[start + i];
            }
            start = end;
        }
        offsets[graph_.count] = static_cast<std::uint32_t>(kept);
        graph_.targets.shrink(kept);
    }

    std::uint32_t n_;
    const std::uint32_t* ends_;
    std::uint32_t* writable_;
    std::uint64_t m_;
    unsigned threads_;
    std::uint64_t leastToTakeApart_;
    SharedWatch watch_;
    Array<std::uint32_t> index_;  // number -> compact number, where a table pays
    CompactGraph graph_;
};

}  // namespace

CompactGraph buildCompactGraph(std::uint32_t vertexCount, const std::uint32_t* ends, std::uint64_t edgeCount,
                               unsigned threads, const BuildWatch& watch) {
    return Builder(vertexCount, ends, nullptr, edgeCount, threads, watch).build();
}

CompactGraph buildCompactGraphConsuming(std::uint32_t vertexCount, std::uint32_t* ends, std::uint64_t edgeCount,
                                        unsigned threads, std::uint64_t leastToTakeApart, const BuildWatch& watch) {
    return Builder(vertexCount, ends, ends, edgeCount, threads, watch, leastToTakeApart).build();
}

}  // namespace kelpor
