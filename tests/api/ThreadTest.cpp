// Distinct matchings in distinct threads, each result compared with a
// serial run of the same graph; meant to run under ThreadSanitizer.
#include <barrier>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <unistd.h>

#include "kelpor/kelpor.h"

namespace {

// Each test works out its expected results serially on the main thread, then repeats the same work
// in this many threads and compares slot by slot once they have joined. The threads write only to
// slots of their own, so what they can share is the object under test: a graph, or a finished run.
// The same number sizes the barrier, the slots and, where each thread has its own, the graphs.
constexpr int kThreads = 8;

// Holds copies of the edges and barrier vertices in the order the library returned them. Equality
// therefore asks for the very same matching, not just one of the same size.
struct Result {
    std::vector<kelpor::Edge> matched;
    std::vector<std::uint32_t> barrier;

    bool operator==(const Result&) const = default;
};

// Random edges with triangles among them, so that blossoms form; every
// thread gets a graph of its own size and seed.
std::vector<kelpor::Edge> randomEdges(std::uint32_t n, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    // n must be at least 1, since n - 1 is unsigned and would wrap round at 0.
    std::uniform_int_distribution<std::uint32_t> vertex(0, n - 1);
    std::vector<kelpor::Edge> edges;
    for (std::uint32_t k = 0; k < n; ++k) {
        const std::uint32_t a = vertex(random);
        const std::uint32_t b = vertex(random);
        const std::uint32_t c = vertex(random);
        // Adds 3n edges in all, 1500 for n = 500. The three draws may coincide, so loops and
        // repeated edges can occur as well.
        edges.insert(edges.end(), {{a, b}, {b, c}, {c, a}});
    }
    return edges;
}

// The Matching is local to the call, so concurrent callers share at most the graph. The run has to
// come before barrier(), which throws when nothing has run yet.
Result matchingOf(const kelpor::Graph& graph, kelpor::Method method) {
    kelpor::Matching matching(graph, {.method = method, .start = {}});
    matching.run();
    return {matching.matchedEdges(), matching.barrier()};
}

// Runs body(k) for k = 0 .. kThreads - 1, each in its own thread, all
// released at once.
template <class Body>
void inThreads(Body body) {
    std::barrier start(kThreads);
    std::vector<std::thread> threads;
    for (int k = 0; k < kThreads; ++k) {
        // k is captured by value because the loop goes on changing it; the barrier and the body
        // are captured by reference and outlive the threads thanks to the joins below.
        threads.emplace_back([&, k] {
            start.arrive_and_wait();
            body(k);
        });
    }
    // Joining also makes everything the threads wrote visible to the caller, which reads the
    // results without a lock.
    for (std::thread& thread : threads) thread.join();
}

class LibraryThreads : public ::testing::TestWithParam<kelpor::Method> {};

TEST_P(LibraryThreads, EightGraphsAtOnceMatchSerialRuns) {
    std::vector<kelpor::Graph> graphs;
    std::vector<Result> serial;
    for (int k = 0; k < kThreads; ++k) {
        // Sizes go from 3000 to 6500 and seeds from 1 to 8.
        const std::uint32_t n = 3000 + 500 * k;
        graphs.emplace_back(n, randomEdges(n, k + 1));
        serial.push_back(matchingOf(graphs.back(), GetParam()));
    }
    // Sized up front, so threads assign to separate elements and the vector never reallocates
    // under them.
    std::vector<Result> parallel(kThreads);
    inThreads([&](int k) { parallel[k] = matchingOf(graphs[k], GetParam()); });
    for (int k = 0; k < kThreads; ++k) EXPECT_EQ(parallel[k], serial[k]) << "graph " << k;
}

TEST_P(LibraryThreads, OneGraphInEightThreadsAtOnceMatchesASerialRun) {
    const kelpor::Graph graph(5000, randomEdges(5000, 99));
    const Result serial = matchingOf(graph, GetParam());
    std::vector<Result> parallel(kThreads);
    inThreads([&](int k) { parallel[k] = matchingOf(graph, GetParam()); });
    for (int k = 0; k < kThreads; ++k) EXPECT_EQ(parallel[k], serial) << "thread " << k;
}

// The first status() call finds every class; calls from many threads at
// once on one run must all see them whole.
TEST_P(LibraryThreads, ClassesAskedInEightThreadsAtOnceMatchASerialAnswer) {
    const kelpor::Graph graph(5000, randomEdges(5000, 7));
    kelpor::Matching serialRun(graph, {.method = GetParam(), .start = {}});
    serialRun.run();
    std::vector<kelpor::Status> serial;
    for (std::uint32_t v = 0; v < graph.vertexCount(); ++v) serial.push_back(serialRun.status(v));
    // A second matching is needed because serialRun has already answered status(); on this one the
    // first call happens inside the threads.
    kelpor::Matching matching(graph, {.method = GetParam(), .start = {}});
    matching.run();
    std::vector<std::vector<kelpor::Status>> parallel(kThreads);
    inThreads([&](int k) {
        for (std::uint32_t v = 0; v < graph.vertexCount(); ++v) parallel[k].push_back(matching.status(v));
    });
    for (int k = 0; k < kThreads; ++k) EXPECT_EQ(parallel[k], serial) << "thread " << k;
}

INSTANTIATE_TEST_SUITE_P(Methods, LibraryThreads, ::testing::Values(kelpor::Method::Auto, kelpor::Method::Mv),
                         [](const auto& info) { return info.param == kelpor::Method::Auto ? "auto" : "mv"; });

// Reads, mv runs and auto runs all at once, each thread on its own file.
TEST(LibraryThreadsMixed, ReadsAndMvRunsBesideAutoRunsMatchSerialRuns) {
    // The process id keeps test processes running at the same time out of each other's folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("kelpor-thread-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::vector<std::string> paths;
    std::vector<Result> serial;
    for (int k = 0; k < kThreads; ++k) {
        const std::uint32_t n = 500 + 100 * k;
        const std::vector<kelpor::Edge> edges = randomEdges(n, 100 + k);
        paths.push_back((folder / ("graph" + std::to_string(k) + ".grf")).string());
        std::ofstream file(paths.back());
        file << "p " << n << ' ' << edges.size() << '\n';
        // Vertices count from 1 in the file and from 0 in memory.
        for (auto [u, v] : edges) file << "a " << u + 1 << ' ' << v + 1 << '\n';
        // Closing flushes the buffer; without it the read below could find a truncated file.
        file.close();
        serial.push_back(matchingOf(kelpor::Graph::read(paths.back()), kelpor::Method::Mv));
    }
    std::vector<Result> parallel(kThreads);
    std::vector<std::uint64_t> autoSizes(kThreads);
    inThreads([&](int k) {
        const kelpor::Graph graph = kelpor::Graph::read(paths[k]);
        parallel[k] = matchingOf(graph, kelpor::Method::Mv);
        autoSizes[k] = matchingOf(graph, kelpor::Method::Auto).matched.size();
    });
    std::filesystem::remove_all(folder);
    for (int k = 0; k < kThreads; ++k) {
        EXPECT_EQ(parallel[k], serial[k]) << "graph " << k;
        // Auto is held to the size alone, as a graph can have several maximum matchings, all
        // equally large.
        EXPECT_EQ(autoSizes[k], serial[k].matched.size()) << "graph " << k;
    }
}

}  // namespace
