// Any bytes as a graph file: the reader must answer, and a graph it accepts
// must come out of the engine with a valid matching that a second run keeps.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "engine/Engine.h"
#include "graph/Reader.h"
#include "graph/Storage.h"

namespace {

// Small counts keep every input fast; the format's rules are the same.
constexpr kelpor::ReadLimits kFuzzLimits{300, 600};

void requireValidMatching(const kelpor::GraphData* graph) {
    for (std::uint32_t u = 0; u < graph->vertexCount; ++u) {
        int matched = 0;
        for (const kelpor::HalfEdge* h = graph->vertices[u].edges; h != nullptr; h = h->next) {
            if (h->matched != h->twin->matched) std::abort();
            matched += h->matched;
        }
        if (matched > 1) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    kelpor::ReadResult result = kelpor::readGraphFromText(text, kFuzzLimits);
    if (!result.ok()) return 0;
    kelpor::computeMaximumMatching(result.graph);
    requireValidMatching(result.graph);
    const auto first = kelpor::matchedEdges(result.graph);
    kelpor::computeMaximumMatching(result.graph);
    if (kelpor::matchedEdges(result.graph) != first) std::abort();
    kelpor::freeGraph(result.graph);
    return 0;
}
