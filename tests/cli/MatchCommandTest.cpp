// kelpor-match as a user runs it: a child process, its output and status.
#include <string>

#include <gtest/gtest.h>

#include "tests/support/ChildProcess.h"

namespace kelpor::testing {
namespace {

// `arguments` is a shell fragment; `input` goes to standard input.
Outcome run(const std::string& arguments, const std::string& input = "", const std::string& environment = "") {
    return runCommand(environment + " '" KELPOR_MATCH "' " + arguments, input);
}

TEST(MatchCommand, PrintsSizeThenSortedOneBasedEdges) {
    Outcome o = run("examples/two-pentagons.grf");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "s 5\nm 1 5\nm 2 7\nm 3 4\nm 6 10\nm 8 9\n");
    EXPECT_EQ(o.err, "");
}

TEST(MatchCommand, ReadsStandardInputForDash) {
    Outcome o = run("-", "p 3 2\na 1 2\na 2 3\n");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "s 1\nm 2 3\n");
}

TEST(MatchCommand, EdgelessGraphHasEmptyMatching) {
    Outcome o = run("examples/self-loop.grf");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "s 0\n");
}

TEST(MatchCommand, LiftsTheDesktopVertexCap) {
    Outcome o = run("-", "p 70000 1\na 70000 69999\n");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "s 1\nm 69999 70000\n");
}

struct FailureCase {
    const char* name;
    std::string text;
    std::string err;  // what standard error must say, exactly
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class MatchCommandFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(MatchCommandFailure, ReportsOnStandardErrorWithStatusOne) {
    const FailureCase& c = GetParam();
    Outcome o = run("-", c.text);
    EXPECT_EQ(o.status, 1) << "a failure is never reported as success";
    EXPECT_EQ(o.out, "") << "no result is printed for a graph that was not read";
    EXPECT_EQ(o.err, c.err);
}

INSTANTIATE_TEST_SUITE_P(
    Input, MatchCommandFailure,
    ::testing::Values(
        FailureCase{"zero_end", "p 5 1\na 0 5\n", "Edge with problem <0, 5>\n"},
        FailureCase{"out_of_range", "p 3 1\na 2 9\n", "Vertex 9 out of range\n"},
        FailureCase{"no_vertex_count", "p x\na 1 2\n", "Don't know how many vertices\n"},
        FailureCase{"wrong_edge_count", "p 3 3\na 1 2\n", "Wrong number of edges\n"},
        FailureCase{"no_header", "c x\np 1 0\n",
                    "kelpor-match: standard input: the file does not begin with the header letter \"p\"\n"},
        FailureCase{"negative_count", "p -2 1\na 1 1\n",
                    "kelpor-match: standard input: the vertex count -2 is outside 0 .. 2147483647\n"},
        FailureCase{"edge_count_too_large", "p 2 2147483648\na 1 1\n",
                    "kelpor-match: standard input: the edge count 2147483648 is outside 0 .. 2147483647\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MatchCommand, NamesAFileThatCannotBeOpened) {
    Outcome o = run("/nonexistent/graph.grf");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "kelpor-match: /nonexistent/graph.grf: cannot open the file\n");
}

TEST(MatchCommand, MalformedFileGivesItsMessage) {
    const std::string path = writeScratchFile("bad.grf", "p 3 1\na -1 2\n");
    Outcome o = run("'" + path + "'");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "Vertex -1 out of range\n");
}

TEST(MatchCommand, ExhaustedMemoryPrintsOutOfMemory) {
    // Two billion vertices cannot be held on the machines we test on.
    Outcome o = run("-", "p 2000000000 1\na 1 2\n", "ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=0");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "out of memory\n");
}

TEST(MatchCommand, UsageOnHelpAndOnWrongArguments) {
    Outcome help = run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: kelpor-match FILE"), std::string::npos);
    Outcome none = run("");
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("usage:"), std::string::npos);
}

}  // namespace
}  // namespace kelpor::testing
