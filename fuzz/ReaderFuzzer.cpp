// Any bytes in any format, plain or gzip (corrupt and cut streams too): the
// reader gives a graph the engine can walk or a failure that says why,
// leaves no block behind, never ends the process itself (libFuzzer reports
// a target that calls exit), and reads on several threads, cut into pieces
// anywhere, exactly what it reads on one.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "graph/Formats.h"
#include "graph/ReadInput.h"
#include "graph/Records.h"
#include "graph/Storage.h"

namespace {

void fail(const char* rule) {
    std::fprintf(stderr, "fuzz_reader: %s\n", rule);
    std::abort();
}

// The engine and the checker walk the lists without looking: every target
// must be a vertex and every half the twin of its twin, one pair per edge.
void requireWalkableGraph(const kelpor::GraphData* graph, kelpor::ReadLimits limits) {
    if (graph->vertexCount > limits.maxVertices || graph->edgeCount > limits.maxEdges) {
        fail("a graph read keeps within the limits");
    }
    std::uint64_t halves = 0;
    for (std::uint32_t u = 0; u < graph->vertexCount; ++u) {
        for (const kelpor::HalfEdge* h = graph->vertices[u].edges; h != nullptr; h = h->next) {
            if (h->target < 0 || static_cast<std::uint32_t>(h->target) >= graph->vertexCount) {
                fail("every edge end is a vertex");
            }
            if (h->twin->twin != h || h->twin->target != static_cast<std::int32_t>(u)) {
                fail("every half-edge is its twin's twin and leads back to its owner");
            }
            if (h->matched) fail("a graph read has no matched edge");
            ++halves;
        }
    }
    if (halves != 2 * std::uint64_t{graph->edgeCount}) fail("the lists hold two halves per edge");
}

// Every line end, and every byte some input bytes point at.
std::vector<std::size_t> cutsOf(std::string_view text) {
    std::vector<std::size_t> cuts;
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] == '\n' || static_cast<unsigned char>(text[k]) % 7 == 0) cuts.push_back(k + 1);
    }
    return cuts;
}

void requireSameReadOnThreads(const kelpor::fuzz::FuzzInput& input) {
    kelpor::ReadOptions options = input.options;
    options.into = kelpor::ReadInto::EdgeList;
    const kelpor::ReadResult one = kelpor::readGraphInFromText(input.format, input.text, options);
    options.threads = 3;
    kelpor::ReadTuning tuning;
    tuning.cuts = cutsOf(input.text);
    tuning.pieceBytes = 5;
    tuning.threadsParseEveryPiece = true;
    const kelpor::ReadResult three = kelpor::readGraphInFromText(input.format, input.text, options, tuning);
    if (three.status != one.status || three.message != one.message || three.report != one.report ||
        three.keptLines != one.keptLines || three.firstKeptLine != one.firstKeptLine ||
        three.warnedLines != one.warnedLines || three.firstWarnedLine != one.firstWarnedLine ||
        three.firstWarning != one.firstWarning ||
        three.edges.vertexCount != one.edges.vertexCount || three.edges.ends != one.edges.ends) {
        fail("a read on three threads, cut into pieces, is the read on one");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto input = kelpor::fuzz::splitInput(data, size);
    if (!input) return 0;
    const std::int64_t blocksBefore = kelpor::liveBlockCount();
    kelpor::ReadResult result = kelpor::readGraphInFromText(input->format, input->text, input->options);
    if (result.ok()) {
        if (result.graph == nullptr) fail("a read that succeeds returns a graph");
        requireWalkableGraph(result.graph, kelpor::fuzz::kFuzzLimits);
        kelpor::freeGraph(result.graph);
    } else {
        if (result.graph != nullptr) fail("a read that fails returns no graph");
        if (result.message.empty()) fail("a read that fails says why");
        if (result.malformed() && !result.report.starts_with("line ")) fail("a malformed edge list names its line");
    }
    if ((result.keptLines == 0) != (result.firstKeptLine == 0)) fail("a kept value names the line of the first");
    if ((result.warnedLines == 0) != (result.firstWarnedLine == 0) || (result.warnedLines == 0) != result.firstWarning.empty()) {
        fail("a warning names the first line it is about and what is wrong there");
    }
    if (kelpor::liveBlockCount() != blocksBefore) fail("a read leaves no block behind once its graph is freed");
    requireSameReadOnThreads(*input);
    return 0;
}
