#include "cli/MatchCommand.h"

#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/Engine.h"
#include "graph/Reader.h"
#include "graph/Storage.h"

namespace kelpor {
namespace {

constexpr const char* kUsage =
    "usage: kelpor-match FILE\n"
    "       kelpor-match -        read the graph from standard input\n"
    "\n"
    "Reads a graph file (.grf), computes a maximum-cardinality matching and prints\n"
    "  s <k>        the size of the matching\n"
    "  m <u> <v>    one line per matched edge, 1-based, u <= v, sorted\n"
    "Other lines start with \"c \". Exit status 0 on success, 1 on any failure.\n";

void printOutOfMemoryAndExit() {
    std::fputs("out of memory\n", stderr);
    std::exit(1);
}

void reportReadFailure(const ReadResult& result, std::string_view name, std::FILE* err) {
    if (result.malformed()) {
        // The format's own text, kept as it stands; a line end for the terminal.
        std::fputs(result.message.c_str(), err);
        if (result.message.empty() || result.message.back() != '\n') std::fputc('\n', err);
        return;
    }
    std::fprintf(err, "kelpor-match: %.*s: %s\n", static_cast<int>(name.size()), name.data(),
                 result.message.c_str());
}

void printMatching(const GraphData* graph, std::FILE* out) {
    auto edges = matchedEdges(graph);
    std::fprintf(out, "s %zu\n", edges.size());
    for (auto [u, v] : edges) std::fprintf(out, "m %u %u\n", u + 1, v + 1);
}

}  // namespace

int runMatchCommand(int argc, const char* const* argv, std::FILE* in, std::FILE* out, std::FILE* err) {
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        std::fputs(kUsage, out);
        return 0;
    }
    if (argc != 2) {
        std::fputs(kUsage, err);
        return 1;
    }
    setOutOfMemoryHandler(printOutOfMemoryAndExit);
    const std::string_view name = argv[1];
    ReadResult result = name == "-" ? readGraphFromStream(in, kBatchLimits) : readGraph(argv[1], kBatchLimits);
    if (!result.ok()) {
        reportReadFailure(result, name == "-" ? "standard input" : name, err);
        return 1;
    }
    computeMaximumMatching(result.graph);
    printMatching(result.graph, out);
    freeGraph(result.graph);
    if (std::fflush(out) != 0) {
        std::fputs("kelpor-match: cannot write the result\n", err);
        return 1;
    }
    return 0;
}

}  // namespace kelpor
