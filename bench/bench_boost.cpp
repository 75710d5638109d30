// bench-boost FILE: Boost Graph's Edmonds matching on a .grf file.
#include <vector>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/max_cardinality_matching.hpp>

#include "bench/GrfScan.h"
#include "bench/Peer.h"

namespace {

using kelpor::bench::PeerResult;
using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS>;

PeerResult matchWithBoost(const char* path) {
    Graph graph;
    kelpor::bench::scanGrf(
        path, [&](std::uint32_t n, std::uint32_t) { graph = Graph(n); },
        [&](std::uint32_t u, std::uint32_t v) {
            if (u != v) boost::add_edge(u, v, graph);
        });
    std::vector<boost::graph_traits<Graph>::vertex_descriptor> mate(boost::num_vertices(graph));
    // The documented call includes Boost's own check that the result is
    // maximum; it is part of what a user of the library pays.
    const double seconds =
        kelpor::bench::secondsOf([&] { boost::edmonds_maximum_cardinality_matching(graph, mate.data()); });
    return {static_cast<std::uint64_t>(boost::matching_size(graph, mate.data())), seconds};
}

}  // namespace

int main(int argc, char** argv) { return kelpor::bench::runPeer(argc, argv, matchWithBoost); }
