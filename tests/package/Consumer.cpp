// A program outside the project, built against the installed headers as
// C++17 and as C++20 with every warning an error: each way a user hands a
// graph its edges, or a matching its options, must compile and work.
// usage: Consumer VERSION, the installed package's version.
#include <array>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>
#if __cplusplus >= 202002L
#include <span>
#endif

#include <kelpor/kelpor.h>

namespace {

int failures = 0;

void expect(bool holds, const char* rule) {
    if (holds) return;
    std::fprintf(stderr, "broken: %s\n", rule);
    ++failures;
}

// A path 0-1-2-3 with a loop at 3, which every form below must give.
const kelpor::Edge kPath[] = {{0, 1}, {1, 2}, {2, 3}, {3, 3}};

bool isPath(const kelpor::Graph& graph) {
    if (graph.vertexCount() != 4 || graph.edgeCount() != std::size(kPath)) return false;
    for (std::uint64_t k = 0; k < graph.edgeCount(); ++k) {
        if (graph.edge(k) != kPath[k]) return false;
    }
    return true;
}

void checkVersion(const char* packageVersion) {
    char composed[64];
    std::snprintf(composed, sizeof composed, "%d.%d.%d", KELPOR_VERSION_MAJOR, KELPOR_VERSION_MINOR,
                  KELPOR_VERSION_PATCH);
    expect(std::strcmp(composed, KELPOR_VERSION) == 0, "KELPOR_VERSION is MAJOR.MINOR.PATCH");
    expect(std::strcmp(packageVersion, KELPOR_VERSION) == 0, "KELPOR_VERSION is the installed package's version");
}

void checkEdgeForms() {
    const std::vector<kelpor::Edge> edges(std::begin(kPath), std::end(kPath));
    std::vector<kelpor::Edge> mutableEdges = edges;
    const std::array<kelpor::Edge, 4> array{{{0, 1}, {1, 2}, {2, 3}, {3, 3}}};
    expect(isPath(kelpor::Graph(4, {{0, 1}, {1, 2}, {2, 3}, {3, 3}})), "a graph from a braced list");
    expect(isPath(kelpor::Graph(4, edges)), "a graph from a const std::vector");
    expect(isPath(kelpor::Graph(4, mutableEdges)), "a graph from a std::vector");
    expect(isPath(kelpor::Graph(4, array)), "a graph from a std::array");
    expect(isPath(kelpor::Graph(4, kPath)), "a graph from a C array");
    expect(isPath(kelpor::Graph(4, edges.data(), edges.size())), "a graph from a pointer and a count");
#if __cplusplus >= 202002L
    expect(isPath(kelpor::Graph(4, std::span<const kelpor::Edge>(edges))), "a graph from a std::span");
    expect(isPath(kelpor::Graph(4, std::span(mutableEdges))), "a graph from a std::span of mutable edges");
#endif
}

// The start is seen until run(); the run keeps its vertices matched.
void checkStartsFromMiddle(kelpor::Matching&& matching, const char* rule) {
    const bool startSeen = matching.size() == 1 && matching.mate(1) == 2u;
    matching.run();
    expect(startSeen && matching.size() == 2 && matching.mate(1).has_value() && matching.mate(2).has_value(), rule);
}

void checkOptionForms() {
    const kelpor::Graph graph(4, kPath);
    kelpor::MatchingOptions assigned;
    assigned.start = {{1, 2}};
    checkStartsFromMiddle(kelpor::Matching(graph, assigned), "options set member by member");
    checkStartsFromMiddle(kelpor::Matching(graph, {kelpor::Method::Mv, {{1, 2}}}), "options given in order");
    kelpor::Matching mv(graph, {kelpor::Method::Mv});
    mv.run();
    expect(mv.size() == 2 && mv.stats().phases > 0, "the method alone given in order");
#if __cplusplus >= 202002L
    checkStartsFromMiddle(kelpor::Matching(graph, {.start = {{1, 2}}}), "a designated start");
    checkStartsFromMiddle(kelpor::Matching(graph, {.method = kelpor::Method::Mv, .start = {{1, 2}}}),
                          "a designated method and start");
    kelpor::Matching designated(graph, {.method = kelpor::Method::Mv});
    designated.run();
    expect(designated.size() == 2 && designated.stats().phases > 0, "a designated method alone");
#endif
}

// The path's classes, and its matched edges by their indexes, from the
// installed library.
void checkClasses() {
    const kelpor::Graph graph(4, kPath);
    kelpor::Matching matching(graph);
    matching.run();
    expect(matching.status(0) == kelpor::Status::Unreached && matching.status(3) == kelpor::Status::Unreached,
           "a path of four vertices has every vertex in C");
    expect(matching.matchedEdgeIds() == std::vector<std::uint64_t>{0, 2}, "the matched edges are edges 0 and 2");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: Consumer VERSION\n", stderr);
        return 2;
    }
    checkVersion(argv[1]);
    checkEdgeForms();
    checkOptionForms();
    checkClasses();
    return failures == 0 ? 0 : 1;
}
