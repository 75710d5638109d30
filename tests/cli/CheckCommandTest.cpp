// kelpor-check as a user runs it: a child process, its output and status.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/ChildProcess.h"

namespace kelpor::testing {
namespace {

// Two stars whose centres are joined: a maximum matching has 2 edges, and
// the centres {1, 2} are a barrier that proves it.
constexpr const char* kTwoStars = "p 7 6\na 1 3\na 1 4\na 2 5\na 2 6\na 2 7\na 1 2\n";
// Removing vertices 1 and 2 leaves 3 to 7 as five single vertices, each an odd component. At least
// 5 - 2 = 3 vertices then stay unmatched, so no matching has more than (7 - 3) / 2 = 2 edges.
constexpr const char* kProved = "s 2\nm 1 3\nm 2 5\nb 1\nb 2\n";

// Single quotes keep spaces and special characters from the shell; the path itself must not
// contain a single quote.
std::string quoted(const std::string& path) { return "'" + path + "'"; }

// `arguments` is a shell fragment; `input` goes to standard input.
Outcome check(const std::string& arguments, const std::string& input = "") {
    // KELPOR_CHECK is a string literal joined at compile time. The arguments are added unquoted so
    // that the shell splits them into words, which is why callers quote their paths.
    return runCommand("'" KELPOR_CHECK "' " + arguments, input);
}

class CheckCommand : public ::testing::Test {
protected:
    // Already quoted for the shell. GoogleTest builds a new fixture for each test, so the file is
    // written anew each time.
    const std::string graph = quoted(writeScratchFile("two-stars.grf", kTwoStars));
};

TEST_F(CheckCommand, HoldingSolutionPrintsTheSummaryWithStatusZero) {
    const std::string solution = quoted(writeScratchFile("two-stars.sol", kProved));
    // The same solution arrives as a file, on standard input through "-", and with the graph
    // format named; all three must print the same summary.
    const std::vector<Outcome> outcomes = {check(graph + " " + solution), check(graph + " -", kProved),
                                           check("--format grf " + graph + " -", kProved)};
    for (const Outcome& o : outcomes) {
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.out, "maximum matching of 2 edges, proved by a barrier of 2 vertices leaving 5 odd components\n");
        EXPECT_EQ(o.err, "");
    }
}

TEST_F(CheckCommand, BrokenRuleGoesToStandardErrorWithStatusThree) {
    Outcome o = check(graph + " -", "s 2\nm 1 3\nm 4 1\n");
    EXPECT_EQ(o.status, 3);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "kelpor-check: standard input:3: vertex 1 matched twice\n");
}

TEST_F(CheckCommand, AWrongClassNamesItsLineWithStatusThree) {
    // Each leaf 3 to 7 is left out by some maximum matching, which puts it in D. The centres are
    // matched in all of them and have neighbours in D, so they are in A, and nothing remains for
    // C.
    const std::string classes = "v 1 A\nv 2 A\nv 3 D\nv 4 D\nv 5 D\nv 6 D\nv 7 D\n";
    Outcome right = check(graph + " -", kProved + classes);
    EXPECT_EQ(right.status, 0) << right.err;
    EXPECT_EQ(right.out,
              "maximum matching of 2 edges, proved by a barrier of 2 vertices leaving 5 odd components; the classes "
              "hold: 5 in D, 2 in A, 0 in C\n");
    Outcome wrong = check(graph + " -", kProved + ("v 1 D" + classes.substr(5)));
    EXPECT_EQ(wrong.status, 3);
    EXPECT_EQ(wrong.out, "");
    EXPECT_EQ(wrong.err, "kelpor-check: standard input:6: vertex 1 is in A (outside D, with a neighbour in D), not D\n");
}

TEST_F(CheckCommand, ProvesWhatKelporMatchPrintsForEveryExample) {
    // The path is relative, so the test has to run from the folder that contains examples.
    for (const auto& entry : std::filesystem::directory_iterator("examples")) {
        if (!entry.is_regular_file()) continue;  // examples/library is a program
        const std::string example = quoted(entry.path().string());
        SCOPED_TRACE(example);
        // A shell pipeline returns the status of its last command, so the status tested below is
        // that of kelpor-check.
        Outcome o = runCommand("('" KELPOR_MATCH "' --certificate " + example + " | '" KELPOR_CHECK "' " + example +
                               " -)");
        EXPECT_EQ(o.status, 0) << o.err;
        // rfind with position 0 can match only at the very start, which makes this a prefix test.
        EXPECT_EQ(o.out.rfind("maximum matching of ", 0), 0u) << o.out;
    }
}

TEST_F(CheckCommand, UnreadableOrMalformedFilesGiveStatusOneAndNameTheFile) {
    const std::string badGraph = writeScratchFile("bad.grf", "p 3 1\na 2 9\n");
    const std::string badSolution = writeScratchFile("bad.sol", "s 2\nm 1 x\n");
    struct Case {
        const char* name;
        Outcome outcome;
        std::string err;
    };
    // The commands run while this array is being built, before the first expectation. In the last
    // case the blank line counts too, so the faulty line is number 3.
    const Case cases[] = {
        {"missing graph", check("/nonexistent/graph.grf -", kProved),
         "kelpor-check: /nonexistent/graph.grf: cannot open the file: No such file or directory\n"},
        {"malformed graph", check(quoted(badGraph) + " -", kProved),
         "kelpor-check: " + badGraph + ":2: Vertex 9 out of range\n"},
        {"missing solution", check(graph + " /nonexistent/solution"),
         "kelpor-check: /nonexistent/solution: cannot open the file: No such file or directory\n"},
        {"solution is a folder", check(graph + " " + quoted(::testing::TempDir())),
         "kelpor-check: " + ::testing::TempDir() + ": cannot read the file: it is a folder\n"},
        {"malformed solution file", check(graph + " " + quoted(badSolution)),
         "kelpor-check: " + badSolution + ":2: expected \"m <u> <v>\"\n"},
        {"malformed standard input", check(graph + " -", "s 2\n\nq 1\n"),
         "kelpor-check: standard input:3: expected \"s <k>\", \"m <u> <v>\", \"b <v>\", \"v <v> <class>\" or a "
         "comment \"c ...\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Status 1 means a file could not be read or parsed, as opposed to 3 for a well-formed
        // solution that does not hold and 2 for wrong arguments.
        EXPECT_EQ(c.outcome.status, 1);
        EXPECT_EQ(c.outcome.out, "");
        EXPECT_EQ(c.outcome.err, c.err);
    }
}

TEST(CheckCommandUsage, WrongArgumentsGiveTheReasonAndWhereHelpIsWithStatusTwo) {
    struct Case {
        std::string arguments;
        std::string reason;  // the first line on standard error
    };
    // An option that needs a value takes the next word, so --threads swallows g.grf and complains
    // about it. A missing value and an empty one after "=" give the same message for --format,
    // while the plain switches refuse a value.
    const Case cases[] = {
        {"", "kelpor-check: expected GRAPH and SOLUTION, got 0 arguments\n"},
        {"-", "kelpor-check: expected GRAPH and SOLUTION, got 1 argument\n"},
        {"g.grf s.sol extra", "kelpor-check: expected GRAPH and SOLUTION, got 3 arguments\n"},
        {"--frobnicate g.grf s.sol", "kelpor-check: unknown option --frobnicate\n"},
        {"g.grf s.sol --format", "kelpor-check: --format needs a format name: grf, dimacs, mtx or edges\n"},
        {"--format= g.grf s.sol", "kelpor-check: --format needs a format name: grf, dimacs, mtx or edges\n"},
        // Before anything is read: the graph named here does not exist.
        {"--format pdf /nonexistent/g.grf -",
         "kelpor-check: unknown format \"pdf\"; expected grf, dimacs, mtx or edges\n"},
        {"- -", "kelpor-check: GRAPH and SOLUTION cannot both be standard input\n"},
        {"--threads g.grf s.sol", "kelpor-check: --threads needs a whole number of threads from 1 to 1024, not \"g.grf\"\n"},
        {"--threads=0 g.grf s.sol", "kelpor-check: --threads needs a whole number of threads from 1 to 1024, not \"0\"\n"},
        {"--require-maximum=no g.grf s.sol", "kelpor-check: --require-maximum takes no value, not \"no\"\n"},
        {"--one-based=yes g.grf s.sol", "kelpor-check: --one-based takes no value, not \"yes\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        // Unlike the cases above, these store only the arguments, and each command runs here
        // inside its own trace.
        Outcome o = check(c.arguments);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, c.reason + "try 'kelpor-check --help'\n") << "one line, not the whole help";
    }
}

TEST(CheckCommandUsage, HelpAndVersionGoToStandardOutput) {
    Outcome help = check("--help");
    EXPECT_EQ(help.status, 0);
    // Only the opening words are fixed, so the rest of the help can change without breaking the
    // test.
    EXPECT_EQ(help.out.rfind("usage: kelpor-check", 0), 0u);
    EXPECT_EQ(help.err, "");
    Outcome version = check("--version");
    EXPECT_EQ(version.status, 0);
    // KELPOR_VERSION is a string literal too, joined into the expected line, so the test follows
    // the version set by the build.
    EXPECT_EQ(version.out, "kelpor-check " KELPOR_VERSION "\n");
}

}  // namespace
}  // namespace kelpor::testing
