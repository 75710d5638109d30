#include <iostream>

#include <kelpor/kelpor.h>

int main() {
    // A star with centre 0 and leaves 1, 2, 3, beside a triangle 4-5-6.
    const kelpor::Graph graph(7, {{0, 1}, {0, 2}, {0, 3}, {4, 5}, {5, 6}, {6, 4}});
    kelpor::Matching matching(graph);
    matching.run();
    std::cout << "size " << matching.size() << '\n';
    for (auto [u, v] : matching.matchedEdges()) std::cout << "edge " << u << ' ' << v << '\n';
    // Removing the barrier leaves n - 2 * size + |barrier| = 4 odd components: no matching is larger.
    for (auto v : matching.barrier()) std::cout << "barrier " << v << '\n';
    std::cout << "vertex 2 is " << (matching.mate(2) ? "matched" : "free") << '\n';
}
