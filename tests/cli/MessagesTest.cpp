// Both commands as users meet them: what each says about a graph it cannot
// read, strict reading, the inputs people have (edge lists, gzip, weights,
// complex matrices), --require-maximum, the time limit and progress.
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/ChildProcess.h"

namespace kelpor::testing {
namespace {

using namespace std::string_literals;

// Single quotes keep spaces and most special characters from the shell. A path that itself holds a
// single quote would end the quoting early.
std::string quoted(const std::string& path) { return "'" + path + "'"; }

Outcome match(const std::string& arguments, const std::string& input = "") {
    // `arguments` goes to the shell unquoted so that one string can carry several options; paths
    // in it go through quoted() first.
    return runCommand("'" KELPOR_MATCH "' " + arguments, input);
}

Outcome check(const std::string& arguments, const std::string& input = "") {
    return runCommand("'" KELPOR_CHECK "' " + arguments, input);
}

std::string gzipped(const std::string& text) {
    z_stream z{};
    // Adding 16 to the window size of 15 bits asks zlib for a gzip header and trailer instead of
    // its own wrapper. No header fields are set, so the same text gives the same bytes each time
    // with one zlib, which the tests that cut the stream at a fixed length build on.
    if (deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    // deflateBound is the most the stream can need with these settings, so a single call with
    // Z_FINISH is enough and no loop has to refill the buffer.
    std::string out(deflateBound(&z, text.size()), '\0');
    // zlib declares its input pointer without const although deflate only reads through it, hence
    // the cast.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    // Cuts the buffer from the bound to what was written. Otherwise the zero bytes left over would
    // follow the gzip stream as padding, which is a case of its own in the tables below.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// The path 1-2-3 in grf form, the smallest graph here that needs a barrier: both of its edges meet
// in vertex 2, so one edge is the maximum and {2} proves it.
constexpr const char* kPath3 = "p 3 2\na 1 2\na 2 3\n";
// Only the first line of a Matrix Market file; each use appends a size line and entries. A pattern
// matrix has no values, so an entry is just its row and column.
const std::string kPatternBanner = "%%MatrixMarket matrix coordinate pattern general\n";

// ---- messages: the same text through both commands ------------------------

struct MessageCase {
    // Used as the end of the test's name, so unique and limited to letters, digits and
    // underscores.
    const char* name;
    const char* options;  // for both commands
    std::string text;     // the graph, on standard input
    std::string message;  // after "<program>: standard input", as ":<line>: <text>" or ": <text>"
};

// Shows the name alone; `text` may be a compressed stream or tens of thousands of characters long.
void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }

class MessageTable : public ::testing::TestWithParam<MessageCase> {};

TEST_P(MessageTable, BothCommandsNameTheProgramTheInputAndTheLine) {
    const MessageCase& c = GetParam();
    // The solution is readable and plain, so that the only trouble kelpor-check can report is the
    // graph, which comes on standard input.
    const std::string solution = quoted(writeScratchFile("any.sol", "s 0\n"));
    const Outcome matched = match(std::string(c.options) + " -", c.text);
    const Outcome checked = check(std::string(c.options) + " - " + solution, c.text);
    // std::pair deduces const char* for both names whatever their length, which gives the two
    // entries one type, as a braced list needs.
    for (const auto& [program, o] : {std::pair{"kelpor-match", matched}, std::pair{"kelpor-check", checked}}) {
        SCOPED_TRACE(program);
        EXPECT_EQ(o.status, 1) << "a graph that cannot be read is never a success";
        EXPECT_EQ(o.out, "");
        // The whole of standard error is compared, so a second line, such as a warning beside the
        // error, fails the case.
        EXPECT_EQ(o.err, std::string(program) + ": standard input" + c.message + "\n");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, MessageTable,
    ::testing::Values(
        // The format's own texts stand unchanged after the line.
        MessageCase{"zero_end", "", "p 5 1\na 0 5\n", ":2: Edge with problem <0, 5>"},
        MessageCase{"out_of_range", "", "p 3 1\nc x\na 2 9\n", ":3: Vertex 9 out of range"},
        MessageCase{"out_of_range_as_written", "", "p 3 1\na 2 +009\n", ":2: Vertex +009 out of range"},
        MessageCase{"beyond_64_bits_as_written", "", "p 3 1\na 99999999999999999999999 1\n",
                    ":2: Vertex 99999999999999999999999 out of range"},
        // The value an unreadable number keeps is the line's error, with no warning beside it.
        MessageCase{"one_unreadable_line_one_message", "", "p 3 1\na\n", ":2: Edge with problem <0, 0>"},
        MessageCase{"no_vertex_count", "", "p x\n\na 1 2\n", ":3: Don't know how many vertices"},
        MessageCase{"dimacs_header_in_grf", "--format grf", "p edge 3 1\na 1 2\n",
                    ":2: Don't know how many vertices (the header looks like DIMACS: use --format dimacs)"},
        MessageCase{"fewer_edges", "", "p 3 3\na 1 2\n", ":1: Wrong number of edges (3 declared, 1 found)"},
        MessageCase{"more_edges", "", "p 3 1\na 1 2\nc x\na 2 3\n",
                    ":4: Wrong number of edges (1 declared, 2 found)"},
        MessageCase{"dimacs_read_as_grf", "--format grf", "p edge 3 1\ne 1 2\n",
                    ":1: Wrong number of edges (0 declared, 0 found; a grf file needs at least one; the header looks "
                    "like DIMACS: use --format dimacs)"},
        MessageCase{"no_edges", "", "p 3 0\n",
                    ":1: Wrong number of edges (0 declared, 0 found; a grf file needs at least one)"},
        MessageCase{"negative_count", "", "p -2 1\na 1 1\n", ":1: the vertex count -2 is outside 0 .. 2147483647"},
        MessageCase{"count_as_written", "", "p 3 99999999999999999999\na 1 1\n",
                    ":1: the edge count 99999999999999999999 is outside 0 .. 2147483647"},
        MessageCase{"empty", "", "", ": the file is empty"},
        MessageCase{"byte_order_mark", "", "\xef\xbb\xbfp 3 2\na 1 2\na 2 3\n",
                    ": the file begins with a UTF-8 byte-order mark; a grf file must begin with the header letter \"p\""},
        MessageCase{"looks_like_dimacs", "--format grf", "c a path\np edge 3 2\ne 1 2\ne 2 3\n",
                    ": the file does not begin with the header letter \"p\" (it looks like DIMACS: use --format dimacs)"},
        MessageCase{"looks_like_matrix_market", "--format grf", kPatternBanner + "3 3 1\n1 2\n",
                    ": the file does not begin with the header letter \"p\" (it looks like Matrix Market: use --format "
                    "mtx)"},
        MessageCase{"looks_like_an_edge_list", "--format grf", "# a path\n0 1\n1 2\n",
                    ": the file does not begin with the header letter \"p\" (it looks like a plain edge list: use "
                    "--format edges)"},
        MessageCase{"looks_like_nothing", "", "hello\n", ": the file does not begin with the header letter \"p\""},
        MessageCase{"strict_unreadable_number", "--strict", "p 3 2\na 1 2\na 3 x4\n",
                    ":3: an edge line needs two numbers; the second cannot be read: \"x4\" is not one"},
        MessageCase{"strict_file_ends", "--strict", "p 3 2\na 1 2\na", ":3: an edge line needs two numbers; the "
                                                                        "first cannot be read: the file ends there"},
        MessageCase{"dimacs_line", "--format dimacs", "p edge 3 1\ne 1 7\n", ":2: vertex 7 out of range 1..3"},
        MessageCase{"dimacs_weight_a_word", "--format dimacs", "p edge 3 1\ne 1 2 heavy\n",
                    ":2: expected \"e <u> <v>\" or \"e <u> <v> <weight>\""},
        MessageCase{"edge_list_one_number", "--format edges", "0 1\n2\n", ":2: expected \"<u> <v>\""},
        MessageCase{"edge_list_second_number_too_long", "--format edges", "0 1\n1 " + std::string(70000, '2') + "\n",
                    ":2: longer than 65536 characters"},
        MessageCase{"edge_list_negative", "--format edges", "0 -1\n", ":1: vertex -1 out of range 0..2147483646"},
        MessageCase{"edge_list_zero_from_one", "--format edges --one-based", "% c\n1 2\n0 2\n",
                    ":3: vertex 0 out of range 1..2147483647 (--one-based numbers them from 1)"},
        MessageCase{"gzip_cut_short", "", gzipped(kPath3).substr(0, 20), ": the gzip stream is cut short"},
        MessageCase{"gzip_trailing_data", "", gzipped(kPath3) + "junk", ": data after the end of the gzip stream"},
        MessageCase{"gzip_padding_then_data", "", gzipped(kPath3) + std::string(600, '\0') + "junk",
                    ": data after the end of the gzip stream"},
        MessageCase{"gzip_corrupt_edge_list", "--format edges", "\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03garbage"s,
                    ": the gzip stream is corrupt: invalid block type"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Messages, GzipCorruptAnywhereGivesAMessageNeverACrash) {
    const std::string packed = gzipped("p 4 3\na 1 2\na 2 3\na 3 4\n");
    for (std::size_t at = 0; at < packed.size(); ++at) {
        // A fresh copy in each round, so exactly one byte is wrong at a time.
        std::string broken = packed;
        // XOR with a value other than zero changes the byte whatever it was, so no round runs on
        // the intact stream by accident.
        broken[at] = static_cast<char>(broken[at] ^ 0x55);
        SCOPED_TRACE("byte " + std::to_string(at));
        const Outcome o = match("-", broken);
        // Both results are allowed, because not every byte of a gzip header affects the text that
        // comes out. What is ruled out is any other way for the program to end.
        EXPECT_TRUE(o.status == 0 || o.status == 1) << o.err;
        if (o.status == 1) {
            // The prefix stops at the colon, which fits a message with a line number as well as
            // one about the whole stream.
            EXPECT_EQ(o.err.rfind("kelpor-match: standard input:", 0), 0u) << o.err;
        }
    }
}

// Closed, or a folder: standard input says why it cannot be read, on any
// number of threads, in both commands.
TEST(Messages, UnreadableStandardInputSaysWhy) {
    const std::string solution = quoted(writeScratchFile("empty.sol", "s 0\n"));
    for (const char* threads : {"1", "4"}) {
        // "<&-" starts the program with no standard input at all. "< /" succeeds in the shell,
        // since a folder can be opened for reading, and fails only when the program reads from it.
        for (const auto& [redirect, reason] : {std::pair{"<&-", "Bad file descriptor"}, std::pair{"< /", "it is a folder"}}) {
            const std::string how = std::string(" --threads ") + threads + " - ";
            // The redirection stands inside the parentheses, next to the program, so it takes
            // effect over whatever input the surrounding command was given.
            const Outcome matched = runCommand("('" KELPOR_MATCH "'" + how + redirect + ")");
            // kelpor-check reads its solution from a file here, which leaves standard input to the
            // graph that is being tested.
            const Outcome checked = runCommand("('" KELPOR_CHECK "'" + how + solution + " " + redirect + ")");
            for (const auto& [program, o] : {std::pair{"kelpor-match", matched}, std::pair{"kelpor-check", checked}}) {
                SCOPED_TRACE(std::string(program) + how + redirect);
                EXPECT_EQ(o.status, 1);
                EXPECT_EQ(o.err, std::string(program) + ": standard input: cannot read the file: " + reason + "\n");
            }
        }
    }
}

// ---- strict mode ------------------------------------------------------------

struct KeptCase {
    // Ends the test's name, so the same limits hold as for the other tables: unique, and letters,
    // digits and underscores only.
    const char* name;
    std::string text;
    std::string out;      // the result without --strict
    std::string warning;  // after "kelpor-match: standard input", before " (--strict makes this an error)"
    std::string strict;   // the error with --strict, after "kelpor-match: standard input:"
};

void PrintTo(const KeptCase& c, std::ostream* os) { *os << c.name; }

class StrictMode : public ::testing::TestWithParam<KeptCase> {};

TEST_P(StrictMode, WarnsByDefaultAndRefusesWhenStrict) {
    const KeptCase& c = GetParam();
    const Outcome lenient = match("-", c.text);
    EXPECT_EQ(lenient.status, 0) << lenient.err;
    EXPECT_EQ(lenient.out, c.out) << "the rule that keeps the previous value stays";
    // `warning` brings its own colon, since it may start with a line number (":3: warning") or
    // without one (": warning"). `strict` always has a line number, so there the colon is added by
    // the test.
    EXPECT_EQ(lenient.err, "kelpor-match: standard input" + c.warning + " (--strict makes this an error)\n");
    const Outcome strict = match("--strict -", c.text);
    EXPECT_EQ(strict.status, 1);
    // Strict reading refuses the graph before anything is matched, so no partial result may
    // appear.
    EXPECT_EQ(strict.out, "");
    EXPECT_EQ(strict.err, "kelpor-match: standard input:" + c.strict + "\n") << "the error says it, once";
}

// In both_numbers_kept the bare "a" repeats the edge 3-4. In word_starts_edge_lines the letters a
// of "banana" each begin an edge line, three in all, and each keeps 1-2; with the real line that
// makes the 4 edges the header declares, and "nana" is what follows the first of them. In
// matrix_market_values 1e999 is too large for a double, so it counts with nan as the second such
// line; the entries still give their edges.
INSTANTIATE_TEST_SUITE_P(
    Inputs, StrictMode,
    ::testing::Values(
        // "a 3 x4" keeps v = 2 from the line before: the edge 3-2.
        KeptCase{"typo_keeps_previous_value", "p 3 2\na 1 2\na 3 x4\n", "s 1\nm 2 3\n",
                 ": warning: 1 edge line has a number that cannot be read, which keeps the previous edge line's "
                 "value; the first is line 3",
                 "3: an edge line needs two numbers; the second cannot be read: \"x4\" is not one"},
        KeptCase{"both_numbers_kept", "p 4 3\na 1 2\na 3 4\na\n", "s 2\nm 1 2\nm 3 4\n",
                 ": warning: 1 edge line has a number that cannot be read, which keeps the previous edge line's "
                 "value; the first is line 4",
                 "4: an edge line needs two numbers; the first cannot be read: the file ends there"},
        KeptCase{"word_starts_edge_lines", "p 3 4\na 1 2\nbanana\n", "s 1\nm 1 2\n",
                 ": warning: 3 edge lines have a number that cannot be read, which keeps the previous edge line's "
                 "value; the first is line 3",
                 "3: an edge line needs two numbers; the first cannot be read: \"nana\" is not one"},
        KeptCase{"matrix_market_upper_entry", "%%MatrixMarket matrix coordinate pattern symmetric\n3 3 2\n1 2\n3 2\n",
                 "s 1\nm 2 3\n", ":3: warning: (1, 2) is above the diagonal, which a symmetric matrix does not list",
                 "3: (1, 2) is above the diagonal, which a symmetric matrix does not list"},
        KeptCase{"matrix_market_values", "%%MatrixMarket matrix coordinate real general\n3 3 3\n1 2 nan\n2 3 1e999\n1 2 1\n",
                 "s 1\nm 2 3\n", ":3: warning: \"nan\" is not a finite number; 2 such lines in all",
                 "3: \"nan\" is not a finite number"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StrictMode, CleanFilesReadTheSameAndSilently) {
    // The space after --strict is part of the option text, as the file name is appended directly.
    for (const std::string options : {"", "--strict "}) {
        const Outcome o = match(options + "examples/two-pentagons.grf");
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.err, "");
        EXPECT_EQ(o.out, "s 5\nm 1 5\nm 2 7\nm 3 4\nm 6 10\nm 8 9\n");
    }
}

// ---- the inputs people have ------------------------------------------------

struct InputCase {
    // Names the scratch file as well as the test, so it must also be usable as a file name.
    const char* name;
    const char* options;
    std::string text;
    std::string out;  // with --certificate
};

void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }

class NewInputs : public ::testing::TestWithParam<InputCase> {};

// A check costs what the graph costs, never tables of n: where a run asks
// for more, it ends at once for want of memory instead of taking the machine's.
#ifdef __SANITIZE_ADDRESS__
constexpr const char* kBoundedMemory = "ASAN_OPTIONS=max_allocation_size_mb=1024:allocator_may_return_null=1 ";
#else
// The limit is about 4.1 GB of address space. For the input with 2147483647 vertices that is under
// 2 bytes a vertex, so a single table with a 4-byte number for each cannot be had. The text is
// pasted right before the program, so both forms have to end in what separates them from it.
constexpr const char* kBoundedMemory = "ulimit -v 4000000 && ";
#endif

// Each result must also pass the checker, reading the same input the same
// way: kelpor-match's own and kelpor-check.
TEST_P(NewInputs, ReadAndProvedByBothCommands) {
    const InputCase& c = GetParam();
    // The ending .input says nothing about the format, so what decides is the options of the case
    // or the content.
    const std::string graph = writeScratchFile(std::string(c.name) + ".input", c.text);
    const Outcome o = runCommand(std::string("(") + kBoundedMemory + "'" KELPOR_MATCH "' " + c.options +
                                 " --certificate --check " + quoted(graph) + ")");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, c.out);
    // These are inputs that people have and that are in order, so reading them must not even draw
    // a warning.
    EXPECT_EQ(o.err, "");
    // The output of the first command is the solution for the second, with the same options, so
    // both have to number the vertices alike. --require-maximum turns a missing proof into a
    // failure.
    const Outcome proved = runCommand(std::string("(") + kBoundedMemory + "'" KELPOR_CHECK "' " + c.options +
                                          " --require-maximum " + quoted(graph) + " -)",
                                      o.out);
    EXPECT_EQ(proved.status, 0) << proved.err;
}

// Holds what an edge list may carry besides edges: comments with # and with %, a blank line, a
// weight and trailing words. Its vertices count from 0 while results count from 1, so the edge
// written 1 2 is printed as m 2 3.
const std::string kEdgeListPath = "# a path, numbered from 0\n0 1 0.5\n% a comment\n\n1 2 weight x\n";

// An empty edge list is a graph without edges, though the same empty text is an error as grf. Two
// gzip members are read as one text: the header and first edge come from one, the second edge from
// the other. In the last case the 2147483643 vertices without an edge are odd components by
// themselves, so the empty barrier proves (2147483647 - 2147483643) / 2 = 2.
INSTANTIATE_TEST_SUITE_P(
    Formats, NewInputs,
    ::testing::Values(
        InputCase{"edge_list_from_zero", "--format edges", kEdgeListPath, "s 1\nm 2 3\nb 2\n"},
        InputCase{"edge_list_from_one", "--format=Edges --one-based", "1 2\r\n2 3\r\n", "s 1\nm 2 3\nb 2\n"},
        InputCase{"empty_edge_list_is_edgeless", "--format edges", "", "s 0\n"},
        InputCase{"edge_list_long_rest_ignored", "--format edges", "0 1 " + std::string(70000, 'w') + "\n1 2\n",
                  "s 1\nm 2 3\nb 2\n"},
        InputCase{"edgeless_dimacs", "--format dimacs", "p edge 3 0\n", "s 0\n"},
        InputCase{"dimacs_weights", "--format DIMACS", "p edge 3 2\ne 1 2 4\ne 2 3 -1.5e2\n", "s 1\nm 2 3\nb 2\n"},
        InputCase{"matrix_market_complex", "--format mtx",
                  "%%MatrixMarket matrix coordinate complex general\n3 3 2\n1 2 1.0 -1.0\n2 3 0 2\n",
                  "s 1\nm 2 3\nb 2\n"},
        InputCase{"matrix_market_hermitian", "--format mtx",
                  "%%MatrixMarket matrix coordinate complex hermitian\n3 3 2\n2 1 1 1\n3 2 0 1\n",
                  "s 1\nm 2 3\nb 2\n"},
        InputCase{"gzip_grf_by_magic", "", gzipped(kPath3), "s 1\nm 2 3\nb 2\n"},
        InputCase{"gzip_of_two_members", "", gzipped("p 3 2\na 1 2\n") + gzipped("a 2 3\n"), "s 1\nm 2 3\nb 2\n"},
        InputCase{"gzip_zero_padding", "", gzipped(kPath3) + std::string(100000, '\0'), "s 1\nm 2 3\nb 2\n"},
        InputCase{"gzip_dimacs", "--format dimacs", gzipped("p edge 3 2\ne 1 2\ne 2 3\n"), "s 1\nm 2 3\nb 2\n"},
        InputCase{"gzip_matrix_market", "--format mtx", gzipped(kPatternBanner + "3 3 2\n1 2\n2 3\n"),
                  "s 1\nm 2 3\nb 2\n"},
        InputCase{"gzip_edge_list", "--format edges", gzipped(kEdgeListPath), "s 1\nm 2 3\nb 2\n"},
        InputCase{"few_edges_among_the_most_vertices", "", "p 2147483647 2\na 1 2\na 2147483647 5\n",
                  "s 2\nm 1 2\nm 5 2147483647\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NewInputsByName, GzNameAndAnyCaseChooseTheFormat) {
    // The name puts the format before .gz and in capitals, and no --format is given.
    const std::string packed = writeScratchFile("path.MTX.gz", gzipped(kPatternBanner + "3 3 2\n1 2\n2 3\n"));
    const Outcome o = match(quoted(packed));
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "s 1\nm 2 3\n");
    const Outcome checked = check(quoted(packed) + " -", o.out);
    // The solution has no b lines, and without --require-maximum a valid matching is enough for
    // status 0.
    EXPECT_EQ(checked.status, 0) << checked.err;
}

TEST(NewInputsByName, EdgeListNames) {
    for (const char* name : {"path.edgelist", "path.EDGES", "path.edges.gz"}) {
        SCOPED_TRACE(name);
        // The content is compressed only where the name says so, which keeps name and content in
        // step.
        const std::string text = std::string(name).ends_with(".gz") ? gzipped("0 1\n1 2\n") : "0 1\n1 2\n";
        const Outcome o = match(quoted(writeScratchFile(name, text)));
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.out, "s 1\nm 2 3\n");
    }
}

// Where no name says the format, standard input among them, the first
// lines do; both commands read alike.
TEST(NewInputsByName, StandardInputAndUnnamedFilesByTheirFirstLines) {
    const std::string solution = quoted(writeScratchFile("path.sol", "s 1\nm 2 3\nb 2\n"));
    // Each text is the same path in another form, so one expected result serves them all. The
    // byte-order mark is a literal of its own because a hex escape would otherwise swallow the
    // digit 0 after it. An edge list may begin with that mark, while a grf file is refused for it.
    for (const std::string& text :
         {"c a path\np edge 3 2\ne 1 2\ne 2 3\n"s, "p col 3 2\ne 1 2\ne 2 3\n"s, kPatternBanner + "3 3 2\n1 2\n2 3\n",
          gzipped(kPatternBanner + "3 3 2\n1 2\n2 3\n"), "# a path\n0 1\n1 2\n"s, "\xef\xbb\xbf" "0 1\n1 2 7\n"s,
          std::string(kPath3), gzipped(kPath3)}) {
        SCOPED_TRACE(text);
        const Outcome piped = match("--certificate -", text);
        EXPECT_EQ(piped.status, 0) << piped.err;
        EXPECT_EQ(piped.out, "s 1\nm 2 3\nb 2\n");
        const std::string file = quoted(writeScratchFile("path.input", text));
        const Outcome unnamed = match("--certificate " + file);
        EXPECT_EQ(unnamed.out, "s 1\nm 2 3\nb 2\n") << unnamed.err;
        // The program gets neither a file name nor a dash here, so this also covers reading
        // standard input by default.
        const Outcome redirected = runCommand("('" KELPOR_MATCH "' --certificate < " + file + ")");
        EXPECT_EQ(redirected.out, "s 1\nm 2 3\nb 2\n") << redirected.err;
        // The solution comes from a file, as standard input is taken by the graph, and includes
        // the barrier that --require-maximum asks for.
        const Outcome checked = check("--require-maximum - " + solution, text);
        EXPECT_EQ(checked.status, 0) << checked.err;
    }
}

TEST(NewInputsByName, GzipOnStandardInputByItsMagic) {
    // Runs with both methods, so neither may depend on the graph coming from a file or on its
    // being plain text.
    for (const char* method : {"auto", "mv"}) {
        const Outcome o = match(std::string("--method ") + method + " -", gzipped(kPath3));
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.out, "s 1\nm 2 3\n");
    }
}

// ---- proof -------------------------------------------------------------------

struct ProofCase {
    // Part of the test's name: unique, and letters, digits and underscores only.
    const char* name;
    std::string solution;
    // In this table 0 means accepted, 3 that the solution was read but does not hold or is not
    // proved, and 1 that it could not be read.
    int status;
    std::string err;
};

void PrintTo(const ProofCase& c, std::ostream* os) { *os << c.name; }

class RequireMaximum : public ::testing::TestWithParam<ProofCase> {};

// Two stars with joined centres: a maximum matching has 2 edges, proved by {1, 2}.
TEST_P(RequireMaximum, PassesOnlyWhatABarrierProves) {
    const ProofCase& c = GetParam();
    // Without 1 and 2 the vertices 3 to 7 stand alone, five odd components among seven vertices,
    // so no matching has more than (7 + 2 - 5) / 2 = 2 edges.
    const std::string graph = quoted(writeScratchFile("stars.grf", "p 7 6\na 1 3\na 1 4\na 2 5\na 2 6\na 2 7\na 1 2\n"));
    const Outcome o = check("--require-maximum " + graph + " -", c.solution);
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.err, c.err);
}

// wrong_barrier removes only vertex 1: 3 and 4 stand alone and 2, 5, 6, 7 form an even component,
// so the bound is (7 + 1 - 2) / 2 = 3, not 2. smaller_matching gets the same text as
// maximum_but_unproved, since without a barrier the checker claims only that the matching is
// valid. The line numbers count the solution's own lines, comments included. The cut stream gives
// status 1 because no solution was read to judge.
INSTANTIATE_TEST_SUITE_P(
    Solutions, RequireMaximum,
    ::testing::Values(
        ProofCase{"proved_by_its_barrier", "s 2\nm 1 3\nm 2 5\nb 1\nb 2\n", 0, ""},
        ProofCase{"gzipped_and_proved", gzipped("s 2\nm 1 3\nm 2 5\nb 1\nb 2\n"), 0, ""},
        ProofCase{"maximum_but_unproved", "s 2\nm 1 3\nm 2 5\n", 3,
                  "kelpor-check: standard input: --require-maximum: no barrier proves the matching maximum; it is a "
                  "valid matching of 2 edges\n"},
        ProofCase{"smaller_matching", "s 1\nm 1 2\n", 3,
                  "kelpor-check: standard input: --require-maximum: no barrier proves the matching maximum; it is a "
                  "valid matching of 1 edge\n"},
        ProofCase{"wrong_barrier", "s 2\nm 1 3\nm 2 5\nb 1\n", 3,
                  "kelpor-check: standard input: barrier bound 3 differs from matching size 2\n"},
        ProofCase{"non_edge_names_its_line", "c by hand\ns 2\nm 1 3\nm 3 5\n", 3,
                  "kelpor-check: standard input:4: edge 3 5 not in the graph\n"},
        ProofCase{"barrier_vertex_twice_names_its_line", "s 2\nm 1 3\nm 2 5\nb 1\nb 1\n", 3,
                  "kelpor-check: standard input:5: barrier vertex 1 listed twice\n"},
        ProofCase{"size_names_its_line", "s 3\nm 1 3\nm 2 5\n", 3,
                  "kelpor-check: standard input:1: size 3 differs from the 2 matched edges listed\n"},
        ProofCase{"gzip_cut_short", gzipped("s 2\nm 1 3\nm 2 5\n").substr(0, 12), 1,
                  "kelpor-check: standard input: the gzip stream is cut short\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CheckCommandInput, GraphFromStandardInputAndFormatWithEquals) {
    const std::string solution = quoted(writeScratchFile("pent.sol", "s 5\nm 1 5\nm 2 7\nm 3 4\nm 6 10\nm 8 9\n"));
    // The graph comes through a pipe and the solution from a file. The status is that of
    // kelpor-check, the last command of the pipeline.
    const Outcome grf = runCommand("(cat examples/two-pentagons.grf | '" KELPOR_CHECK "' - " + solution + ")");
    EXPECT_EQ(grf.status, 0) << grf.err;
    const Outcome mtx =
        runCommand("(cat examples/two-pentagons.mtx | '" KELPOR_CHECK "' --format=MTX - " + solution + ")");
    EXPECT_EQ(mtx.status, 0) << mtx.err;
    const Outcome ended = check("-- - " + solution, "p 3 1\na 1 2\n");
    // The solution names vertices up to 10 and the graph has three, so status 3 shows that the
    // graph was read from standard input and the solution was judged against it.
    EXPECT_EQ(ended.status, 3) << "after --, - is still standard input: " << ended.err;
}

// ---- options the same way in both commands -----------------------------------

TEST(Options, DoubleDashEndsTheOptionsInBothCommands) {
    const std::string folder = scratchPath("dashes");
    std::filesystem::create_directories(folder);
    // The stream is a temporary that is destroyed at the end of this statement, which writes the
    // text out and closes the file before a command opens it.
    std::ofstream(folder + "/--odd-name.grf") << kPath3;
    // The argument itself must begin with two dashes, and a path with a folder in front would not,
    // so the command changes into the folder first. The program's own path has to work from there
    // too.
    const std::string in = "cd '" + folder + "' && ";
    const Outcome matched = runCommand("(" + in + "'" KELPOR_MATCH "' -- --odd-name.grf)");
    EXPECT_EQ(matched.status, 0) << matched.err;
    EXPECT_EQ(matched.out, "s 1\nm 2 3\n");
    const Outcome checked = runCommand("(" + in + "'" KELPOR_CHECK "' -- --odd-name.grf -)", matched.out);
    // The solution still comes by the dash: after -- a word like --odd-name.grf is a file, but a
    // single dash keeps its meaning.
    EXPECT_EQ(checked.status, 0) << checked.err;
    std::filesystem::remove_all(folder);
}

TEST(Options, FormatWithSpaceOrEqualsAndInAnyCase) {
    for (const char* option : {"--format dimacs", "--format=dimacs", "--format DiMaCs"}) {
        const Outcome o = match(std::string(option) + " -", "p edge 3 2\ne 1 2\ne 2 3\n");
        EXPECT_EQ(o.status, 0) << option << ": " << o.err;
        EXPECT_EQ(o.out, "s 1\nm 2 3\n") << option;
    }
    for (const char* option : {"--format", "--format="}) {
        // The option comes last, so in the first form no word follows that could be taken for its
        // value. An empty value after the equals sign must be treated as a missing one.
        const Outcome o = match(std::string("- ") + option);
        EXPECT_EQ(o.status, 2) << option;
        EXPECT_EQ(o.err, "kelpor-match: --format needs a format name: grf, dimacs, mtx or edges\n"
                         "try 'kelpor-match --help'\n")
            << option;
    }
}

TEST(Options, FailedWriteIsStatusOneWithItsReason) {
    // /dev/full accepts being opened and fails each write for want of space. Output is usually
    // buffered, so the failure may show only when the buffer is flushed at the end, and the
    // program has to ask for it there before it reports success.
    const Outcome matched = runCommand("('" KELPOR_MATCH "' examples/two-pentagons.grf > /dev/full)");
    EXPECT_EQ(matched.status, 1);
    EXPECT_EQ(matched.err, "kelpor-match: cannot write the result: No space left on device\n");
    // Only kelpor-check writes to the full device; kelpor-match writes into the pipe, so the
    // message must come from the checker.
    const Outcome checked =
        runCommand("('" KELPOR_MATCH "' --certificate examples/two-pentagons.grf | '" KELPOR_CHECK
                   "' examples/two-pentagons.grf - > /dev/full)");
    EXPECT_EQ(checked.status, 1);
    EXPECT_EQ(checked.err, "kelpor-check: cannot write the result: No space left on device\n");
    for (const char* program : {"kelpor-match", "kelpor-check"}) {
        const std::string path = std::string(program) == "kelpor-match" ? KELPOR_MATCH : KELPOR_CHECK;
        // These two options print and leave without reading a graph, so they are a separate way
        // out that has to notice a failed write as well.
        for (const auto& [option, what] : {std::pair{"--help", "the help"}, std::pair{"--version", "the version"}}) {
            const Outcome o = runCommand("('" + path + "' " + option + " > /dev/full)");
            EXPECT_EQ(o.status, 1) << program << " " << option;
            EXPECT_EQ(o.err, std::string(program) + ": cannot write " + what + ": No space left on device\n");
        }
    }
}

// As getopt_long takes them: a unique prefix names its option, -V is
// --version, and a method is named in any case, as a format is.
TEST(Options, PrefixesShortVersionAndMethodInAnyCase) {
    const std::string graph = "examples/path-of-three.grf";
    // An empty `out` marks a command line that must be refused; the loop then looks at the status
    // only.
    struct Case {
        std::string arguments;
        std::string out;
    };
    // --size and --size-o can only mean --size-only, while the shorter --s is ambiguous in the
    // usage table. The second entry ends in "--ce= ", an equals sign with nothing after it, which
    // an on/off option must refuse too.
    const Case cases[] = {
        {"--cert " + graph, "s 1\nm 2 3\nb 2\n"},
        {"--size --ce=" + std::string(" ") + graph, ""},
        {"--method MV --size-o " + graph, "s 1\n"},
        {"--meth=Auto --form GRF " + graph, "s 1\nm 2 3\n"},
        {"-V", "kelpor-match " KELPOR_VERSION "\n"},
        {"--vers", "kelpor-match " KELPOR_VERSION "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Outcome o = match(c.arguments);
        if (c.out.empty()) {
            EXPECT_EQ(o.status, 2) << "an on/off option takes no value, even an empty one";
            continue;
        }
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.out, c.out);
    }
    const Outcome version = check("-V");
    EXPECT_EQ(version.out, "kelpor-check " KELPOR_VERSION "\n");
    // kelpor-check takes shortened options by the same rule: --req for --require-maximum and
    // --form for --format.
    const Outcome proved = check("--req --form=grf " + graph + " -", "s 1\nm 2 3\nb 2\n");
    EXPECT_EQ(proved.status, 0) << proved.err;
}

// Given no file, a command reads standard input as a filter does, unless
// that is a terminal: then it says what is missing.
TEST(Options, NoFileReadsStandardInputUnlessItIsATerminal) {
    const std::string graph = "examples/path-of-three.grf";
    // Neither command is given a dash. kelpor-check has one file only, takes it as the graph and
    // reads the solution from the pipe.
    const Outcome piped = runCommand("(cat " + graph + " | '" KELPOR_MATCH "' --certificate | '" KELPOR_CHECK
                                     "' --require-maximum " + graph + ")");
    EXPECT_EQ(piped.status, 0) << piped.err;
    // The numbers fit together: three vertices, one removed and two odd components left give (3 +
    // 1 - 2) / 2 = 1 edge.
    EXPECT_EQ(piped.out, "maximum matching of 1 edge, proved by a barrier of 1 vertex leaving 2 odd components\n");
    const Outcome redirected = runCommand("('" KELPOR_MATCH "' < " + graph + ")");
    EXPECT_EQ(redirected.out, "s 1\nm 2 3\n") << redirected.err;
    // script runs a command on a terminal of its own. Where it is missing only the terminal part
    // is skipped; the checks above have already run.
    if (runCommand("command -v script").status != 0) GTEST_SKIP() << "no script(1) to give a terminal";
    for (const std::string& command : {std::string("'" KELPOR_MATCH "'"), "'" KELPOR_CHECK "' " + graph}) {
        // The command is run by a second shell inside script, so the dollar sign is escaped to
        // keep the outer shell from filling in its own status. The echo puts the program's status
        // into the output, where it can be searched for.
        const Outcome o = runCommand("script -qec \"" + command + " 2>&1; echo status \\$?\" /dev/null");
        // Which message is due is told from the program's path. kelpor-check gets its graph as an
        // argument, so what it misses is the solution.
        const std::string problem = command.find("kelpor-match") != std::string::npos
                                        ? "kelpor-match: no input given"
                                        : "kelpor-check: expected GRAPH and SOLUTION, got 1 argument";
        EXPECT_NE(o.out.find(problem), std::string::npos) << o.out;
        EXPECT_NE(o.out.find("status 2"), std::string::npos) << o.out;
    }
}

// ---- long runs ---------------------------------------------------------------

class TimeLimit : public ::testing::TestWithParam<const char*> {};

// A limit of 0 stops auto at its build's first question and mv before its
// first phase. Two
// stars with joined centres need the barrier of both centres, which a
// stopped run does not give.
TEST_P(TimeLimit, StopsWithAValidMatchingMarkedUnprovedAndStatusFour) {
    const std::string method = GetParam();
    const std::string graph = quoted(writeScratchFile("stars.grf", "p 7 6\na 1 3\na 1 4\na 2 5\na 2 6\na 2 7\na 1 2\n"));
    const Outcome o = match("--method " + method + " --time-limit 0 --certificate --check " + graph);
    EXPECT_EQ(o.status, 4) << o.err;
    // The first line is a comment in the solution format, so the mark travels with the result and
    // still lets a checker read it.
    EXPECT_EQ(o.out.rfind("c not proved maximum: time limit\ns ", 0), 0u) << o.out;
    EXPECT_EQ(o.out.find("\nb "), std::string::npos) << "no barrier for a matching not proved";
    EXPECT_EQ(o.err, "kelpor-match: stopped at the time limit of 0 s: the matching is valid, not proved maximum\n");
    // The stopped matching passes as valid without --require-maximum and fails with it below, so
    // status 4 means less was proved, not that the edges are wrong.
    const Outcome valid = check(graph + " -", o.out);
    EXPECT_EQ(valid.status, 0) << valid.err;
    const Outcome unproved = check("--require-maximum " + graph + " -", o.out);
    EXPECT_EQ(unproved.status, 3) << unproved.err;
}

TEST_P(TimeLimit, AmpleLimitChangesNothing) {
    const std::string method = GetParam();
    const Outcome o = match("--method " + method + " --time-limit=600 --certificate examples/path-of-three.grf");
    EXPECT_EQ(o.status, 0) << o.err;
    // With time to spare the output must match a run without a limit: no comment line, and the
    // barrier is there.
    EXPECT_EQ(o.out, "s 1\nm 2 3\nb 2\n");
    EXPECT_EQ(o.err, "");
}

INSTANTIATE_TEST_SUITE_P(Methods, TimeLimit, ::testing::Values("auto", "mv"));

class ProgressLines : public ::testing::TestWithParam<const char*> {};

TEST_P(ProgressLines, OneLinePerReportAndADoneLineWithTheSize) {
    const std::string method = GetParam();
    const Outcome o = match("--method " + method + " --progress --size-only examples/bloom-in-bloom.grf");
    ASSERT_EQ(o.status, 0) << o.err;
    // Each line of standard error has to match in full, so with --progress nothing else may be
    // printed there during a clean run. The time has exactly one decimal.
    const std::regex line(
        R"(kelpor-match: (searches|phase [0-9]+|done|stopped at the time limit), matched [0-9]+, free [0-9]+, [0-9]+\.[0-9] s)");
    std::istringstream lines(o.err);
    std::string text;
    std::vector<std::string> all;
    while (std::getline(lines, text)) {
        EXPECT_TRUE(std::regex_match(text, line)) << text;
        all.push_back(text);
    }
    ASSERT_FALSE(all.empty());
    // "s 4\n" has 4 characters, so one is taken from position 2, giving "4". That number must come
    // back in the done line, and free 0 says that no vertex was left over.
    const std::string size = o.out.substr(2, o.out.size() - 3);
    EXPECT_EQ(all.back().rfind("kelpor-match: done, matched " + size + ", free 0, ", 0), 0u) << all.back();
}

TEST_P(ProgressLines, NoneWhenStandardErrorIsNoTerminalOrWhenTurnedOff) {
    const std::string method = GetParam();
    // With an empty option the silence comes from standard error being captured and not a
    // terminal. In the second case the later --no-progress must win over --progress.
    for (const char* option : {"", "--progress --no-progress"}) {
        const Outcome o = match("--method " + method + " " + option + " examples/bloom-in-bloom.grf");
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.err, "") << option;
    }
}

INSTANTIATE_TEST_SUITE_P(Methods, ProgressLines, ::testing::Values("auto", "mv"));

// ---- reading on several threads ----------------------------------------------

// A graph of some megabytes, so that it is read in pieces and in several
// blocks; a kept value and a comment here and there.
const std::string& largeGraph() {
    // Built on the first call and kept, since several tests use it. The generator starts from a
    // fixed seed and the standard fixes its sequence, so the text is the same in every run.
    static const std::string text = [] {
        std::mt19937 random(11);
        constexpr std::uint32_t kVertices = 100000, kEdges = 200000;
        std::string graph = "p " + std::to_string(kVertices) + " " + std::to_string(kEdges) + "\n";
        for (std::uint32_t k = 0; k < kEdges; ++k) {
            if (k % 9973 == 0) graph += "c a comment\n";
            // Drawn in a statement of its own, because the order of two draws inside one
            // expression is not fixed and the graph could then differ between builds.
            const std::string u = std::to_string(random() % kVertices + 1);
            // The unreadable lines fall at k = 7, 25020 and so on up to 175098, eight in all, the
            // number the warning test expects. The first comes after seven good edges, so there is
            // a previous value to keep.
            graph += k % 25013 == 7 ? "a " + u + " x\n" : "a " + u + " " + std::to_string(random() % kVertices + 1) + "\n";
        }
        return graph;
    }();
    return text;
}

// What a message says after "<program>: <input>: ".
std::string afterName(const std::string& err) { return err.substr(std::min(err.find(": warning"), err.size())); }

class ReadThreads : public ::testing::TestWithParam<const char*> {};

// The same output and the same warning whatever the threads, from a file,
// through a pipe and inflated. auto's lists keep the edges' order on one
// thread only, so on more its matching may be another of the same size,
// proved by its certificate.
TEST_P(ReadThreads, EveryThreadCountPrintsWhatOneThreadPrints) {
    const std::string method = GetParam();
    const std::string file = quoted(writeScratchFile("large.grf", largeGraph()));
    const std::string packed = quoted(writeScratchFile("large.grf.gz", gzipped(largeGraph())));
    const std::string options = "--method " + method + " --certificate ";
    const Outcome one = match(options + "--threads 1 " + file);
    ASSERT_EQ(one.status, 0) << one.err;
    // Makes sure that the reference run has the warning, or the comparisons below could agree on
    // an empty text.
    EXPECT_NE(one.err.find("warning: 8 edge lines have"), std::string::npos) << one.err;
    for (const std::string& input : {file, "- <" + file, packed, "- <" + packed}) {
        // The empty entry leaves the number of threads to the program.
        for (const char* threads : {"--threads=3", ""}) {
            SCOPED_TRACE(input + " " + threads);
            const Outcome o = runCommand("('" KELPOR_MATCH "' " + options + threads + " " + input + ")");
            EXPECT_EQ(o.status, 0) << o.err;
            EXPECT_EQ(afterName(o.err), afterName(one.err)) << "another warning";
            if (method == "mv") {
                // Compared as true or false, so that a failure does not print both outputs, which
                // run to tens of thousands of lines.
                EXPECT_TRUE(o.out == one.out) << "another matching";
                continue;
            }
            EXPECT_EQ(o.out.substr(0, o.out.find('\n')), one.out.substr(0, one.out.find('\n'))) << "another size";
            // The output carries its certificate, and a barrier that does not fit the size is
            // refused with status 3, so a pass here vouches for the edges and the barrier
            // together.
            const Outcome proved = check(file + " -", o.out);
            EXPECT_EQ(proved.status, 0) << proved.err;
        }
    }
    // The solution was found from the plain file and the graph is now read compressed on four
    // threads, so both ways of reading must give the same vertices and edges.
    const Outcome checked = check("--threads 4 " + packed + " -", one.out);
    EXPECT_EQ(checked.status, 0) << checked.err;
}

INSTANTIATE_TEST_SUITE_P(Methods, ReadThreads, ::testing::Values("auto", "mv"));

// A limit reached between two blocks of the input ends the run there.
TEST(TimeLimitWhileReading, StopsWithNothingPrintedAndStatusFour) {
    const std::string path = writeScratchFile("large.grf", largeGraph());
    for (const char* threads : {"1", "4"}) {
        SCOPED_TRACE(threads);
        const Outcome o = match(std::string("--threads ") + threads + " --time-limit 0 " + quoted(path));
        EXPECT_EQ(o.status, 4);
        // Unlike a stop during matching, which prints a valid matching with a comment line, a stop
        // while reading has no graph to match and prints nothing at all.
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, "kelpor-match: " + path + ": stopped at the time limit of 0 s while reading: nothing was matched\n");
    }
}

// A small input is read in one block, with no question: auto's build asks
// first, and a limit of 0 stops it there. The run then stops as one before
// its first search, with the empty matching, which the check passes.
TEST(TimeLimitWhileBuilding, PrintsTheEmptyMatchingWithStatusFour) {
    const std::string graph = quoted(writeScratchFile("stars.grf", "p 7 6\na 1 3\na 1 4\na 2 5\na 2 6\na 2 7\na 1 2\n"));
    for (const char* threads : {"1", "4"}) {
        SCOPED_TRACE(threads);
        const Outcome o = match(std::string("--threads ") + threads + " --progress --time-limit 0 --check " + graph);
        // --progress is on so that standard error shows where the run stopped, and --check so that
        // the empty matching goes through the check.
        EXPECT_EQ(o.status, 4) << o.err;
        EXPECT_EQ(o.out, "c not proved maximum: time limit\ns 0\n");
        // regex_match needs the whole of standard error to fit, so these three lines must come in
        // this order with nothing between them. All seven vertices are free because no search and
        // no greedy start has matched any.
        const std::regex lines(
            "kelpor-match: searches, matched 0, free 7, [0-9]+\\.[0-9] s\n"
            "kelpor-match: stopped at the time limit, matched 0, free 7, [0-9]+\\.[0-9] s\n"
            "kelpor-match: stopped at the time limit of 0 s: the matching is valid, not proved maximum\n");
        EXPECT_TRUE(std::regex_match(o.err, lines)) << o.err;
    }
}

TEST(ProgressWhileReading, ShowsTheBytesReadOfTheFileSize) {
    const std::string path = writeScratchFile("large.grf", largeGraph());
    // The file holds the text uncompressed, so the length of the string is the size in bytes that
    // the progress line must name.
    const std::string size = std::to_string(largeGraph().size());
    for (const char* threads : {"1", "4"}) {
        SCOPED_TRACE(threads);
        const Outcome o = match(std::string("--threads ") + threads + " --progress --size-only " + quoted(path));
        ASSERT_EQ(o.status, 0) << o.err;
        const std::regex reading("kelpor-match: reading, [0-9]+ of " + size + " bytes, [0-9]+\\.[0-9] s");
        // Only the first line is looked at, since the warning about kept values and the later
        // progress lines also go to standard error.
        EXPECT_TRUE(std::regex_match(o.err.substr(0, o.err.find('\n')), reading)) << o.err;
        const Outcome stopped = match(std::string("--threads ") + threads + " --progress --time-limit 0 " + quoted(path));
        EXPECT_EQ(stopped.status, 4);
        const std::regex last("kelpor-match: stopped at the time limit while reading, [0-9]+ of " + size + " bytes, [0-9]+\\.[0-9] s");
        const std::string lines = stopped.err;
        // Starts the search before the final line feed and so finds the one that ends the line
        // before. In "A\nB\nC\n" of 6 characters the search from 4 gives 3, so the last line
        // starts at 4, the text before it is "A\nB", and its last line is "B".
        const std::size_t lastStart = lines.rfind('\n', lines.size() - 2) + 1;
        const std::string beforeMessage = lines.substr(0, lastStart - 1);
        EXPECT_TRUE(std::regex_match(beforeMessage.substr(beforeMessage.rfind('\n') + 1), last)) << lines;
    }
}

// On a terminal the line is drawn over in place and ends with one line feed.
TEST(ProgressOnATerminal, IsRedrawnInPlace) {
    // The drawing depends on standard error being a terminal, which only script can give here, so
    // the whole test is skipped without it.
    if (runCommand("command -v script").status != 0) GTEST_SKIP() << "no script(1) to give a terminal";
    // The order of the redirections matters: standard error is first pointed at the terminal and
    // only then is standard output thrown away. The other way round both would go to /dev/null and
    // nothing would be left to look at.
    const Outcome o = runCommand("script -qec \"'" KELPOR_MATCH
                                 "' --method mv --progress --size-only examples/bloom-in-bloom.grf 2>&1 >/dev/null\" "
                                 "/dev/null");
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out.rfind("\rkelpor-match: ", 0), 0u) << o.out;
    // This sequence erases from the cursor to the end of the line, so that a shorter line leaves
    // no tail of a longer one behind it.
    EXPECT_NE(o.out.find("\x1b[K"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("\rkelpor-match: done, "), std::string::npos) << o.out;
    // The first line feed in the output must also be its last character, which proves that there
    // is exactly one.
    EXPECT_EQ(o.out.find('\n'), o.out.size() - 1) << "only the last line ends: " << o.out;
}

}  // namespace
}  // namespace kelpor::testing
