// bench-lemon FILE: LEMON's MaxMatching on a .grf file.
#include <vector>

#include <lemon/list_graph.h>
#include <lemon/matching.h>

#include "bench/GrfScan.h"
#include "bench/Peer.h"

namespace {

using kelpor::bench::PeerResult;

// Builds a LEMON graph while the file is scanned, then times the run alone. The header callback
// must come first: it fills nodes, which turns file vertex numbers into the handles that the edge
// callback needs.
PeerResult matchWithLemon(const char* path) {
    lemon::ListGraph graph;
    std::vector<lemon::ListGraph::Node> nodes;
    kelpor::bench::scanGrf(
        path,
        [&](std::uint32_t n, std::uint32_t m) {
            graph.reserveNode(static_cast<int>(n));
            // m counts loops too, so this may reserve slightly more than is added.
            graph.reserveEdge(static_cast<int>(m));
            nodes.reserve(n);
            for (std::uint32_t v = 0; v < n; ++v) nodes.push_back(graph.addNode());
        },
        [&](std::uint32_t u, std::uint32_t v) {
            if (u != v) graph.addEdge(nodes[u], nodes[v]);
        });
    lemon::MaxMatching<lemon::ListGraph> matching(graph);
    const double seconds = kelpor::bench::secondsOf([&] { matching.run(); });
    return {static_cast<std::uint64_t>(matching.matchingSize()), seconds};
}

}  // namespace

int main(int argc, char** argv) { return kelpor::bench::runPeer(argc, argv, matchWithLemon); }
