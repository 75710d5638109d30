// kelpor-match as a user runs it: a child process, its output and status.
#include <cctype>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/ChildProcess.h"

namespace kelpor::testing {
namespace {

// `arguments` is a shell fragment; `input` goes to standard input.
Outcome run(const std::string& arguments, const std::string& input = "", const std::string& environment = "") {
    // The words land in one shell line, so the shell splits `arguments` and a caller must quote a
    // path itself. `environment` comes first because the shell takes NAME=value words as
    // assignments only ahead of the command; left empty, it adds nothing but a space.
    return runCommand(environment + " '" KELPOR_MATCH "' " + arguments, input);
}

TEST(MatchCommand, PrintsSizeThenSortedOneBasedEdges) {
    Outcome o = run("examples/two-pentagons.grf");
    EXPECT_EQ(o.status, 0) << o.err;
    // The text is compared whole, so it pins the layout too: the smaller end of each edge comes
    // first and the lines rise by that end. Five edges on ten different vertices leave none of 1
    // to 10 free.
    EXPECT_EQ(o.out, "s 5\nm 1 5\nm 2 7\nm 3 4\nm 6 10\nm 8 9\n");
    EXPECT_EQ(o.err, "");
}

TEST(MatchCommand, ReadsStandardInputForDash) {
    Outcome o = run("-", "p 3 2\na 1 2\na 2 3\n");
    EXPECT_EQ(o.status, 0) << o.err;
    // The path 1-2-3 has two maximum matchings, {1 2} and {2 3}. Expecting the second pins which
    // one the default method picks, so a change in its search order can fail here though the size
    // is still right.
    EXPECT_EQ(o.out, "s 1\nm 2 3\n");
}

TEST(MatchCommand, EdgelessGraphHasEmptyMatching) {
    Outcome o = run("examples/self-loop.grf");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "s 0\n");
}

TEST(MatchCommand, LiftsTheDesktopVertexCap) {
    // 70000 is above 65535, so a vertex or count squeezed into 16 bits would change the answer.
    // The edge is given larger end first and must come out as 69999 70000.
    Outcome o = run("-", "p 70000 1\na 70000 69999\n");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "s 1\nm 69999 70000\n");
}

TEST(MatchCommand, NamesAFileThatCannotBeOpened) {
    Outcome o = run("/nonexistent/graph.grf");
    EXPECT_EQ(o.status, 1);
    // The last part is the system's own text for a missing file, so the whole line holds only
    // where the platform words that error this way.
    EXPECT_EQ(o.err, "kelpor-match: /nonexistent/graph.grf: cannot open the file: No such file or directory\n");
}

TEST(MatchCommand, MalformedFileGivesItsMessage) {
    const std::string path = writeScratchFile("bad.grf", "p 3 1\na -1 2\n");
    Outcome o = run("'" + path + "'");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "kelpor-match: " + path + ":2: Vertex -1 out of range\n");
}

TEST(MatchCommand, ExhaustedMemoryNamesTheInputAndTheRequest) {
    // Two billion vertex records cannot be held on the machines we test on.
    Outcome o = run("--method mv -", "p 2000000000 1\na 1 2\n", "ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=0");
    // Two billion is still below the largest vertex count the reader accepts, 2147483647, so the
    // run gets past the header and fails on memory. The sanitizer option makes a refused
    // allocation return null instead of ending the process, and leak detection is off so that it
    // cannot add to standard error or change the status.
    EXPECT_EQ(o.status, 1);
    const std::string start = "kelpor-match: standard input: out of memory: a request for ";
    // Only the beginning and the end of the message are compared, because the number of bytes
    // between them depends on the program's record sizes.
    EXPECT_EQ(o.err.substr(0, start.size()), start) << o.err;
    EXPECT_NE(o.err.find(" bytes) was refused\n"), std::string::npos) << o.err;
}

// Address space is taken in proportion to the graph, so a small one matches
// under a limit far below what a large one needs, by either method; with
// room to spare for an 8 MiB thread stack or two. AddressSanitizer's
// shadow alone is larger than any such limit.
TEST(MatchCommand, SmallGraphsMatchUnderA600MBAddressSpaceLimit) {
#ifdef __SANITIZE_ADDRESS__
    // GTEST_SKIP returns from the test body, so under AddressSanitizer the loop below is compiled
    // but not run.
    GTEST_SKIP() << "AddressSanitizer maps more address space than the limit";
#endif
    struct Case {
        const char* graph;
        const char* out;
    };
    // The second graph is the tight one. The limit is 600000 units of 1024 bytes, 614,400,000
    // bytes in all, which over 4,000,000 vertices leaves about 153 bytes each for everything the
    // process maps, program and stacks included.
    for (const Case& c : {Case{"p 4 3\na 1 2\na 2 3\na 3 4\n", "s 2\nm 1 2\nm 3 4\n"},
                          Case{"p 4000000 1\na 1 2\n", "s 1\nm 1 2\n"}}) {
        for (const char* method : {"mv", "auto"}) {
            // The limit has to be set in the same shell that starts the program, ahead of it,
            // which run() cannot do. With && a shell that refuses the limit gives a failing
            // status, not a run without one; the parentheses keep the limit and the input
            // together.
            const Outcome o = runCommand(std::string("(ulimit -v 600000 && '" KELPOR_MATCH "' --method ") + method + " -)",
                                         c.graph);
            EXPECT_EQ(o.status, 0) << method << ", " << c.graph << o.err;
            EXPECT_EQ(o.out, c.out) << method << ", " << c.graph;
        }
    }
}

TEST(MatchCommand, HelpAndVersionGoToStandardOutput) {
    Outcome help = run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: kelpor-match [options] FILE|-"), std::string::npos);
    Outcome version = run("--version");
    EXPECT_EQ(version.status, 0);
    // rfind with position 0 can match only at the very start, so this is a prefix test that leaves
    // the version number free.
    EXPECT_EQ(version.out.rfind("kelpor-match ", 0), 0u) << version.out;
}

// One bad command line and the complaint it must draw. `name` becomes part of the test's name, so
// it has to be unique in the table and made of letters, digits and underscores.
struct UsageCase {
    const char* name;
    const char* arguments;
    const char* problem;  // the first line of standard error
};

// GoogleTest finds this through the argument's namespace. Without it a failing case is shown as
// the raw bytes of the struct, which here are pointers and tell the reader nothing.
void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class MatchCommandUsage : public ::testing::TestWithParam<UsageCase> {};

// Status 2 is kept for a wrong command line, where the tests of unreadable graphs expect 1.
// Standard output must stay empty, so that a script reading the result does not take a complaint
// for one.
TEST_P(MatchCommandUsage, ExitsWithStatusTwoTheProblemAndWhereHelpIs) {
    const UsageCase& c = GetParam();
    Outcome o = run(c.arguments);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, std::string(c.problem) + "\ntry 'kelpor-match --help'\n") << "one line, not the whole help";
}

// A shortened option is reported under its full name: --size=yes complains about --size-only. The
// ambiguous --s lists its candidates, so a new option beginning with s changes that text.
// --certify is no prefix of --certificate, as the two part after "certif". The value -1 after
// --time-limit is taken as its value, not as another option. For threads, 0 and 1025 lie just
// outside the accepted 1 to 1024.
INSTANTIATE_TEST_SUITE_P(
    Arguments, MatchCommandUsage,
    ::testing::Values(UsageCase{"two_inputs", "a.grf b.grf", "kelpor-match: more than one input given"},
                      UsageCase{"unknown_option", "--fast a.grf", "kelpor-match: unknown option --fast"},
                      UsageCase{"method_without_name", "a.grf --method", "kelpor-match: --method needs a method name: auto or mv"},
                      UsageCase{"unknown_method", "--method=fast a.grf",
                                "kelpor-match: unknown method \"fast\"; expected auto or mv"},
                      UsageCase{"flag_with_a_value", "--certificate=no a.grf",
                                "kelpor-match: --certificate takes no value, not \"no\""},
                      UsageCase{"prefix_with_a_value", "--size=yes a.grf",
                                "kelpor-match: --size-only takes no value, not \"yes\""},
                      UsageCase{"graph_flag_with_a_value", "--strict=1 a.grf",
                                "kelpor-match: --strict takes no value, not \"1\""},
                      UsageCase{"ambiguous_prefix", "--s a.grf",
                                "kelpor-match: option --s is ambiguous; it may be --strict, --size-only or --stats"},
                      UsageCase{"prefix_of_no_option", "--certify a.grf", "kelpor-match: unknown option --certify"},
                      UsageCase{"time_limit_without_seconds", "a.grf --time-limit",
                                "kelpor-match: --time-limit needs a number of seconds"},
                      UsageCase{"negative_time_limit", "--time-limit -1 a.grf",
                                "kelpor-match: --time-limit needs a number of seconds, 0 or more, not \"-1\""},
                      UsageCase{"time_limit_a_word", "--time-limit=soon a.grf",
                                "kelpor-match: --time-limit needs a number of seconds, 0 or more, not \"soon\""},
                      UsageCase{"threads_without_number", "a.grf --threads",
                                "kelpor-match: --threads needs a whole number of threads from 1 to 1024"},
                      UsageCase{"no_threads", "--threads=0 a.grf",
                                "kelpor-match: --threads needs a whole number of threads from 1 to 1024, not \"0\""},
                      UsageCase{"too_many_threads", "--threads 1025 a.grf",
                                "kelpor-match: --threads needs a whole number of threads from 1 to 1024, not \"1025\""},
                      UsageCase{"threads_with_sign", "--threads +4 a.grf",
                                "kelpor-match: --threads needs a whole number of threads from 1 to 1024, not \"+4\""},
                      UsageCase{"threads_a_fraction", "--threads 2.5 a.grf",
                                "kelpor-match: --threads needs a whole number of threads from 1 to 1024, not \"2.5\""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MatchCommand, SizeOnlyPrintsJustTheSize) {
    Outcome o = run("--size-only examples/two-pentagons.grf");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "s 5\n");
}

TEST(MatchCommand, CertificateListsTheBarrierAfterTheMatching) {
    // Removing the middle vertex leaves two odd components: (3 + 1 - 2) / 2 = 1.
    Outcome o = run("--certificate examples/path-of-three.grf");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "s 1\nm 2 3\nb 2\n");
    // --size-only drops the m lines alone; the barrier that was asked for still follows the size.
    Outcome sizeOnly = run("--certificate --size-only examples/path-of-three.grf");
    EXPECT_EQ(sizeOnly.out, "s 1\nb 2\n");
}

TEST(MatchCommand, ClassesListEveryVertexAfterTheBarrier) {
    Outcome o = run("--classes --certificate examples/path-of-three.grf");
    EXPECT_EQ(o.status, 0) << o.err;
    // The letters agree with the Gallai-Edmonds classes. Vertices 1 and 3 are D because some
    // maximum matching misses each of them: {2 3} misses 1 and {1 2} misses 3. Vertex 2 is in both
    // matchings and is a neighbour of D, hence A.
    EXPECT_EQ(o.out, "s 1\nm 2 3\nb 2\nv 1 D\nv 2 A\nv 3 D\n");
    Outcome sizeOnly = run("--classes --size-only -", "p 4 2\na 1 2\na 3 3\n");
    // Here 1 and 2 are matched in the only maximum matching and touch no D vertex, so they are C.
    // Vertex 3 has just a loop, which cannot match it, and 4 has no edge, so both stay free and
    // are D.
    EXPECT_EQ(sizeOnly.out, "s 1\nv 1 C\nv 2 C\nv 3 D\nv 4 D\n");
}

TEST(MatchCommand, ChecksEveryExampleInItsOwnFormat) {
    for (const char* example : {"examples/two-pentagons.grf", "examples/two-pentagons.dimacs",
                                "examples/two-pentagons.mtx", "examples/bloom-in-bloom.grf", "examples/triangle.grf"}) {
        // No --format is given, so the program has to settle each format itself. The test looks
        // for a zero status and silence; the sizes are compared further down, against kExamples.
        Outcome o = run(std::string("--check --size-only ") + example);
        EXPECT_EQ(o.status, 0) << example << ": " << o.err;
        EXPECT_EQ(o.err, "") << example;
    }
}

TEST(MatchCommand, FormatOptionOverridesTheFileName) {
    Outcome o = run("--format dimacs -", "p edge 3 2\ne 1 2\ne 2 3\n");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "s 1\nm 2 3\n");
    Outcome wrong = run("--format=grf examples/two-pentagons.mtx");
    // The two failures differ in kind: a known format that does not fit the file is an input error
    // with status 1, while a format name that does not exist is a usage error with status 2.
    EXPECT_EQ(wrong.status, 1) << "a Matrix Market file is no grf file";
    Outcome unknown = run("--format pdf examples/two-pentagons.grf");
    EXPECT_EQ(unknown.status, 2);
    // Only the first line is taken, since a usage error adds a second one that points to the help.
    EXPECT_EQ(unknown.err.substr(0, unknown.err.find('\n')),
              "kelpor-match: unknown format \"pdf\"; expected grf, dimacs, mtx or edges");
}

TEST(MatchCommand, ReportsAMalformedLineOfAnotherFormat) {
    Outcome o = run("--format dimacs -", "p edge 3 1\ne 1 7\n");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err.rfind("kelpor-match: standard input:2: ", 0), 0u) << o.err;
}

// `names` is in printing order, because the test reads standard error from front to back and
// compares key by key.
struct StatsCase {
    const char* method;
    std::vector<std::string> names;
};

class StatsTest : public ::testing::TestWithParam<StatsCase> {};

TEST_P(StatsTest, GoToStandardErrorOneLineEach) {
    const StatsCase& c = GetParam();
    Outcome o = run(std::string("--method ") + c.method + " --stats --size-only examples/two-pentagons.grf");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "s 5\n");
    std::istringstream lines(o.err);
    for (const std::string& name : c.names) {
        std::string key;
        // If the output ends early, both reads fail, `key` stays empty and `value` keeps -1, so
        // both expectations below fail and show which name was missing.
        double value = -1;
        lines >> key >> value;
        EXPECT_EQ(key, name);
        EXPECT_GE(value, 0) << name;
    }
    std::string rest;
    // After the expected names one more read must find nothing, so a new statistic has to be added
    // to the table as well.
    EXPECT_FALSE(lines >> rest) << "unexpected line " << rest;
}

INSTANTIATE_TEST_SUITE_P(
    Methods, StatsTest,
    ::testing::Values(StatsCase{"mv", {"read_s", "match_s", "phases", "blooms", "augmentations"}},
                      StatsCase{"auto",
                                {"read_s", "match_s", "phases", "blooms", "augmentations", "start_matched",
                                 "greedy_matched", "searches", "search_steps", "passes", "pass_steps", "breadth_ordered"}}),
    [](const auto& info) { return std::string(info.param.method); });

// --- the two methods on every example ---------------------------------------

struct ExampleCase {
    const char* file;      // in examples/
    const char* matching;  // what kelpor-match printed before there was a choice of method
    const char* barrier;   // and the b lines it added with --certificate
};

void PrintTo(const ExampleCase& c, std::ostream* os) { *os << c.file; }

// The rows serve as parameters of MethodExample and as the list that the examples folder is
// compared with. An empty barrier is a proof too: bloom-in-bloom has 8 vertices, all matched, and
// (8 + 0 - 0) / 2 = 4 is its size.
const ExampleCase kExamples[] = {
    {"bloom-in-bloom.grf", "s 4\nm 1 4\nm 2 5\nm 3 8\nm 6 7\n", ""},
    {"five-cycle.grf", "s 2\nm 2 3\nm 4 5\n", ""},
    {"parallel-edges.grf", "s 1\nm 2 3\n", "b 2\n"},
    {"path-of-three.grf", "s 1\nm 2 3\n", "b 2\n"},
    {"self-loop.grf", "s 0\n", ""},
    {"triangle.grf", "s 1\nm 2 3\n", ""},
    {"two-pentagons.dimacs", "s 5\nm 1 5\nm 2 7\nm 3 4\nm 6 10\nm 8 9\n", ""},
    {"two-pentagons.grf", "s 5\nm 1 5\nm 2 7\nm 3 4\nm 6 10\nm 8 9\n", ""},
    {"two-pentagons.mtx", "s 5\nm 1 5\nm 2 7\nm 3 4\nm 6 10\nm 8 9\n", ""},
};

// The path is relative, so the tests need a working directory that holds examples/.
std::string examplePath(const ExampleCase& c) { return std::string("examples/") + c.file; }

// Keeps the line feed: "s 4\nm 1 4\n" gives "s 4\n". With no line feed at all, npos + 1 wraps to 0
// and the result is empty.
std::string sizeLine(const std::string& output) { return output.substr(0, output.find('\n') + 1); }

TEST(MethodExamples, EveryExampleHasItsExpectedText) {
    std::set<std::string> listed;
    for (const ExampleCase& c : kExamples) listed.insert(c.file);
    for (const auto& entry : std::filesystem::directory_iterator("examples")) {
        if (!entry.is_regular_file()) continue;  // examples/library is a program
        // This covers one direction, a file without a row. A row without a file fails in the
        // MethodExample runs, which try to read it.
        EXPECT_TRUE(listed.count(entry.path().filename().string())) << entry.path() << " has no expected text here";
    }
}

class MethodExample : public ::testing::TestWithParam<ExampleCase> {};

TEST_P(MethodExample, MvPrintsExactlyWhatThereWasBeforeTheChoice) {
    const ExampleCase& c = GetParam();
    for (const std::string method : {"--method mv", "--method=mv"}) {
        Outcome o = run(method + " " + examplePath(c));
        EXPECT_EQ(o.status, 0) << method << ": " << o.err;
        // For mv the whole text is fixed, so a different matching of the same size also fails. The
        // certified run must print the same matching with the row's barrier lines straight after
        // it.
        EXPECT_EQ(o.out, c.matching) << method;
        EXPECT_EQ(o.err, "") << method;
        Outcome certified = run(method + " --certificate --check " + examplePath(c));
        EXPECT_EQ(certified.status, 0) << method << ": " << certified.err;
        EXPECT_EQ(certified.out, std::string(c.matching) + c.barrier) << method;
    }
}

TEST_P(MethodExample, AutoIsTheDefaultAndProvesItsMatching) {
    const ExampleCase& c = GetParam();
    Outcome spaced = run("--method auto --certificate --check " + examplePath(c));
    EXPECT_EQ(spaced.status, 0) << spaced.err;
    EXPECT_EQ(spaced.err, "");
    // auto may choose other edges than mv, so only the first line is compared with the table;
    // --check and the certificate vouch for the rest. The two comparisons that follow are on the
    // whole text, so auto must also repeat itself from run to run.
    EXPECT_EQ(sizeLine(spaced.out), sizeLine(c.matching)) << "auto found another size than mv";
    EXPECT_EQ(run("--method=auto --certificate --check " + examplePath(c)).out, spaced.out);
    EXPECT_EQ(run("--certificate --check " + examplePath(c)).out, spaced.out) << "the default is not auto";
}

TEST_P(MethodExample, AutosCertificateConvincesKelporCheck) {
    const ExampleCase& c = GetParam();
    const std::string file = "'" + examplePath(c) + "'";
    // In a subshell, so that the redirections take the whole pipeline.
    Outcome o = runCommand("('" KELPOR_MATCH "' --method auto --certificate " + file + " | '" KELPOR_CHECK "' " + file +
                           " -)");
    // The status of a pipeline is that of its last command, so this is the verdict of
    // kelpor-check.
    EXPECT_EQ(o.status, 0) << o.err;
    // Cuts the number out of the size line: "s 5\n" has 4 characters, so one is taken from
    // position 2, giving "5".
    const std::string size = sizeLine(c.matching).substr(2, sizeLine(c.matching).size() - 3);
    // The compared text stops at "edge", which fits both "1 edge" and "5 edges".
    EXPECT_EQ(o.out.rfind("maximum matching of " + size + " edge", 0), 0u) << o.out;
    EXPECT_NE(o.out.find("proved by"), std::string::npos) << o.out;
}

// The + 1 steps over the line feed that was searched for: "s 1\nm 2 3\nv 1 D\n" gives "v 1 D\n".
// Without a v line, npos + 1 is 0 and the whole output comes back.
std::string classLines(const std::string& output) { return output.substr(output.find("\nv ") + 1); }

// The classes depend on the graph alone: both methods print the same, and
// kelpor-check confirms them, as does --check.
TEST_P(MethodExample, ClassesAreTheSameForBothMethodsAndConvinceKelporCheck) {
    const ExampleCase& c = GetParam();
    const std::string file = "'" + examplePath(c) + "'";
    Outcome mv = run("--method mv --classes --check " + file);
    Outcome automatic = run("--classes --check " + file);
    // ASSERT ends the test here, since comparing the classes of a failed run would only add noise.
    ASSERT_EQ(mv.status, 0) << mv.err;
    ASSERT_EQ(automatic.status, 0) << automatic.err;
    EXPECT_EQ(classLines(mv.out), classLines(automatic.out));
    for (const char* method : {"mv", "auto"}) {
        Outcome o = runCommand("('" KELPOR_MATCH "' --method " + std::string(method) + " --classes " + file + " | '" +
                               KELPOR_CHECK "' " + file + " -)");
        EXPECT_EQ(o.status, 0) << method << ": " << o.err;
        EXPECT_NE(o.out.find("; the classes hold: "), std::string::npos) << method << ": " << o.out;
    }
}

INSTANTIATE_TEST_SUITE_P(Examples, MethodExample, ::testing::ValuesIn(kExamples), [](const auto& info) {
    std::string name;
    // Test names take letters, digits and underscores only, so two-pentagons.grf becomes
    // two_pentagons_grf. The ending stays in, because three examples differ in nothing else. The
    // cast is needed as isalnum is undefined for a negative char.
    for (char ch : std::string(info.param.file)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
});

}  // namespace
}  // namespace kelpor::testing
