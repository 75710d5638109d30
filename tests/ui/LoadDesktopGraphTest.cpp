// The desktop program's load: the format's message on standard output and
// status 1 for a malformed file, nothing for the quiet failures.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "ui/MainKelpor.h"
#include "graph/Storage.h"

namespace kelpor::testing {
namespace {

// Runs loadDesktopGraph on small files in the test temp directory, one test for each outcome: a
// malformed edge prints and exits, a quiet failure returns false and a null graph, a good file
// returns true and a graph that the caller frees. Files are handled in binary mode, so bytes are
// compared exactly as written, and a repeated name overwrites the earlier file.
std::string writeScratch(const std::string& name, const std::string& text) {
    const std::string path = ::testing::TempDir() + "kelpor-load-" + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    return path;
}

std::string readScratch(const std::string& path) {
    std::string text;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return text;
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) text += static_cast<char>(c);
    std::fclose(file);
    return text;
}

TEST(LoadDesktopGraph, MalformedFilePrintsOnStandardOutputAndEndsWithStatusOne) {
    const std::string graph = writeScratch("bad.grf", "p 3 1\na 2 9\n");
    const std::string output = ::testing::TempDir() + "kelpor-load-stdout";
    std::remove(output.c_str());
    // The block runs in a child process, so only the child's stdout is redirected; its exit
    // flushes the message, which the parent then reads back.
    EXPECT_EXIT(
        {
            std::freopen(output.c_str(), "wb", stdout);
            GraphData* current = nullptr;
            loadDesktopGraph(current, graph);
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(readScratch(output), "Vertex 9 out of range") << "the message has no line end";
}

TEST(LoadDesktopGraph, QuietFailuresLeaveNoGraph) {
    // An empty file, a first line that is no header, and a vertex count just over the limit.
    for (const std::string text : {"", "c\np 1 1\na 1 1\n", "p 60001 1\na 1 1\n"}) {
        GraphData* current = reinterpret_cast<GraphData*>(&current);  // a stale value must be overwritten
        EXPECT_FALSE(loadDesktopGraph(current, writeScratch("quiet.grf", text))) << text;
        EXPECT_EQ(current, nullptr);
    }
}

TEST(LoadDesktopGraph, GoodFileBecomesTheCurrentGraph) {
    GraphData* current = nullptr;
    ASSERT_TRUE(loadDesktopGraph(current, writeScratch("good.grf", "p 3 2\na 1 2\na 2 3\n")));
    EXPECT_EQ(current->vertexCount, 3u);
    freeGraph(current);
}

}  // namespace
}  // namespace kelpor::testing
