// What a Graph and its matchings share.
#pragma once

#include <cstdint>
#include <vector>

#include "kelpor/Graph.h"

namespace kelpor::detail {

struct GraphEdges {
    std::uint32_t vertexCount = 0;
    std::vector<std::uint32_t> ends;  // edge k's ends at 2k and 2k + 1, 1-based as the engine takes them

    std::uint64_t edgeCount() const { return ends.size() / 2; }
};

}  // namespace kelpor::detail
