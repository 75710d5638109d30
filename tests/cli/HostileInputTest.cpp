// kelpor-match on files no graph program should choke on: empty, folders,
// unreadable, binary, NUL bytes, CR LF line ends, counts at and past 32
// bits, a million comments, a file cut inside a number, a header promising
// far more than the file holds. Each case gives its exact message and status.
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/ChildProcess.h"

namespace kelpor::testing {
namespace {

using namespace std::string_literals;

// What is put at the path: a file holding the text, a folder for which the text is ignored, or a
// file written first and then stripped of its permissions.
enum class Make { File, Folder, Unreadable };

// The fields are filled by position, so a case that sets a later one must also give those before
// it: the folder cases pass 0 comment lines just to reach Make::Folder.
struct HostileCase {
    const char* name;
    const char* fileName;  // its ending picks the format
    std::string text;
    int status;
    std::string out;
    std::string err;                 // "@" stands for the file's path
    std::uint32_t commentLines = 0;  // inserted after the first line, in the format's comment syntax
    Make make = Make::File;
    // Placed before the command on the shell's line, so it takes the form NAME=value and holds for
    // that one run. Left empty, it adds only a blank.
    const char* environment = "";
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

std::string withPath(std::string text, const std::string& path) {
    // The search goes on behind the path just inserted. Starting again at the same place would
    // loop forever on a path that itself contains "@".
    for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + path.size())) {
        text.replace(at, 1, path);
    }
    return text;
}

// The comments go after the first line because a Matrix Market file must open with its banner. The
// ending of the name picks "%" or "c", as it picks the format.
std::string withComments(const std::string& text, const std::string& fileName, std::uint32_t lines) {
    const std::string comment = fileName.ends_with(".mtx") ? "% a comment line\n" : "c a comment line\n";
    std::string body;
    // Sized exactly in advance: a million lines of 17 bytes would otherwise be copied again and
    // again as the string grows.
    body.reserve(text.size() + lines * comment.size());
    // For a text without a newline, npos + 1 wraps to 0 and the comments come before the whole
    // text.
    const std::size_t firstLineEnd = text.find('\n') + 1;
    body.append(text, 0, firstLineEnd);
    for (std::uint32_t k = 0; k < lines; ++k) body += comment;
    body.append(text, firstLineEnd);
    return body;
}

// Whether this process can read a file it has taken every permission from
// (root can).
bool readableDespiteMode(const std::string& path) {
    // Trying to open the file asks the system directly, which also covers privileges other than a
    // user id of 0.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file != nullptr) std::fclose(file);
    return file != nullptr;
}

class HostileInputTest : public ::testing::TestWithParam<HostileCase> {
protected:
    // Runs after a skip or a failed assertion too, so no scratch file outlives its test. The
    // overload with an error code does not throw, and remove_all takes files and folders alike. A
    // file of mode 000 can still be removed, as that depends on the folder holding it.
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

    std::string path_;
};

// Runs the real program in a child process, so a crash shows up as a wrong status instead of
// ending the tests. Standard output and standard error are compared separately and in full: a
// refused file must print nothing on the first, and a result nothing on the second.
TEST_P(HostileInputTest, EndsWithItsMessageOrResult) {
    const HostileCase& c = GetParam();
    path_ = scratchPath(c.fileName);
    if (c.make == Make::Folder) {
        std::filesystem::create_directory(path_);
    } else {
        writeScratchFile(c.fileName, c.commentLines != 0 ? withComments(c.text, c.fileName, c.commentLines) : c.text);
    }
    if (c.make == Make::Unreadable) {
        ::chmod(path_.c_str(), 0);
        // Must come after the chmod. A process that can still read the file would get a matching
        // instead of the expected refusal, so the case is skipped rather than failed.
        if (readableDespiteMode(path_)) GTEST_SKIP() << "running as root: mode 000 does not stop reading";
    }
    // The single quotes keep the shell from splitting or expanding the two paths.
    const Outcome o = runCommand(std::string(c.environment) + " '" KELPOR_MATCH "' '" + path_ + "'");
    EXPECT_EQ(o.status, c.status) << "0 for a result, 1 for input that cannot be read; never a crash";
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(o.err, withPath(c.err, path_));
}

// The result for the path 1-2-3. The edge 1-2 would be a maximum matching as well, so comparing
// with this text also fixes which of the two is printed.
constexpr const char* kPath3 = "s 1\nm 2 3\n";
// A plain pointer, so the cases append a literal with the s suffix: two character arrays cannot be
// added.
constexpr const char* kPatternBanner = "%%MatrixMarket matrix coordinate pattern general\n";
// An executable's first bytes: a file given by mistake.
const std::string kElfStart = "\x7f" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0\x3e\0\n"s;
// Exhaustion ends the run cleanly under AddressSanitizer too; the handler
// exits on purpose, leaving the reader's blocks to the system.
constexpr const char* kMayRunOut = "ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=0";

// The counts past 32 bits are chosen to look harmless if cut short: 4294967299 is 2^32 + 3 and
// would become 3, the vertex 4294967298 would become 2, and the edge count 4294967297 would become
// 1, matching the one edge that follows. Only a reader that checks the full value gives these
// messages. Texts with a NUL inside need the s suffix, or they would end there. A last line
// without a newline still counts, so "a 2 3" at the very end is a whole edge, while a header cut
// to "p 3" declares 0 edges.
INSTANTIATE_TEST_SUITE_P(
    Files, HostileInputTest,
    ::testing::Values(
        HostileCase{"EmptyGrf", "empty.grf", "", 1, "", "kelpor-match: @: the file is empty\n"},
        HostileCase{"EmptyDimacs", "empty.dimacs", "", 1, "",
                    "kelpor-match: @: no \"p edge\" header: the file is empty\n"},
        HostileCase{"EmptyMtx", "empty.mtx", "", 1, "",
                    "kelpor-match: @: no \"%%MatrixMarket\" banner: the file is empty\n"},
        HostileCase{"FolderGrf", "folder.grf", "", 1, "", "kelpor-match: @: cannot read the file: it is a folder\n",
                    0, Make::Folder},
        HostileCase{"FolderDimacs", "folder.dimacs", "", 1, "",
                    "kelpor-match: @: cannot read the file: it is a folder\n", 0, Make::Folder},
        HostileCase{"UnreadableGrf", "unreadable.grf", "p 3 2\na 1 2\na 2 3\n", 1, "",
                    "kelpor-match: @: cannot open the file: Permission denied\n", 0, Make::Unreadable},
        HostileCase{"BinaryGrf", "binary.grf", kElfStart, 1, "",
                    "kelpor-match: @: the file does not begin with the header letter \"p\"\n"},
        HostileCase{"BinaryDimacs", "binary.dimacs", kElfStart, 1, "",
                    "kelpor-match: @:1: a NUL byte: the file is not text\n"},
        HostileCase{"BinaryMtx", "binary.mtx", kElfStart, 1, "",
                    "kelpor-match: @:1: a NUL byte: the file is not text\n"},
        // Bytes outside ASCII are quoted, not written to the terminal as they are.
        HostileCase{"Latin1LineTypeDimacs", "latin1.dimacs", "p edge 2 1\n\xe9\x01 1 2\n", 1, "",
                    "kelpor-match: @:2: unknown line type '\\xe9\\x01'\n"},
        // Outside a comment a NUL is an error in grf too, where the scan stops.
        HostileCase{"NulInHeaderGrf", "nul-header.grf", "p 3\0 2\na 1 2\na 2 3\n"s, 1, "",
                    "kelpor-match: @:1: a NUL byte: the file is not text\n"},
        HostileCase{"NulInEdgeGrf", "nul-edge.grf", "p 3 2\na 1\0 2\na 2 3\n"s, 1, "",
                    "kelpor-match: @:2: a NUL byte: the file is not text\n"},
        HostileCase{"NulsAfterTheEdgesGrf", "nul-padding.grf", "p 3 2\na 1 2\na 2 3\n"s + std::string(1 << 20, '\0'), 1, "",
                    "kelpor-match: @:4: a NUL byte: the file is not text\n"},
        HostileCase{"NulInACommentGrf", "nul-comment.grf", "p 3 2\nc \0\na 1 2\na 2 3\n"s, 0, kPath3, ""},
        HostileCase{"NulInHeaderDimacs", "nul-header.dimacs", "p edge 3\0 2\ne 1 2\ne 2 3\n"s, 1, "",
                    "kelpor-match: @:1: a NUL byte: the file is not text\n"},
        HostileCase{"NulInEdgeDimacs", "nul-edge.dimacs", "p edge 3 2\ne 1 2\0\ne 2 3\n"s, 1, "",
                    "kelpor-match: @:2: a NUL byte: the file is not text\n"},
        HostileCase{"NulInEntryMtx", "nul-entry.mtx", kPatternBanner + "3 3 2\n1\0 2\n2 3\n"s, 1, "",
                    "kelpor-match: @:3: a NUL byte: the file is not text\n"},
        HostileCase{"CrLfGrf", "crlf.grf", "p 3 2\r\nc x\r\na 1 2\r\na 2 3\r\n", 0, kPath3, ""},
        HostileCase{"CrLfDimacs", "crlf.dimacs", "c x\r\np edge 3 2\r\ne 1 2\r\ne 2 3\r\n", 0, kPath3, ""},
        HostileCase{"CrLfMtx", "crlf.mtx",
                    "%%MatrixMarket matrix coordinate pattern general\r\n% x\r\n3 3 2\r\n1 2\r\n2 3\r\n", 0, kPath3,
                    ""},
        // Vertices without an edge cost the default method nothing.
        HostileCase{"MaximumVertexCountGrf", "max.grf", "p 2147483647 2\na 1 2\na 2147483647 5\n", 0,
                    "s 2\nm 1 2\nm 5 2147483647\n", ""},
        HostileCase{"MaximumVertexCountDimacs", "max.dimacs", "p edge 2147483647 1\ne 1 2\n", 0, "s 1\nm 1 2\n", ""},
        HostileCase{"MaximumVertexCountMtx", "max.mtx", kPatternBanner + "2147483647 2147483647 1\n1 2\n"s, 0,
                    "s 1\nm 1 2\n", ""},
        HostileCase{"VertexCountPastTheMaximumGrf", "past.grf", "p 2147483648 1\na 1 2\n", 1, "",
                    "kelpor-match: @:1: the vertex count 2147483648 is outside 0 .. 2147483647\n"},
        HostileCase{"VertexCountPast32BitsGrf", "past32.grf", "p 4294967299 1\na 1 1\n", 1, "",
                    "kelpor-match: @:1: the vertex count 4294967299 is outside 0 .. 2147483647\n"},
        HostileCase{"EdgeCountPast32BitsGrf", "past32-edges.grf", "p 3 4294967297\na 1 1\n", 1, "",
                    "kelpor-match: @:1: the edge count 4294967297 is outside 0 .. 2147483647\n"},
        HostileCase{"VertexPast32BitsGrf", "vertex32.grf", "p 3 1\na 1 4294967298\n", 1, "",
                    "kelpor-match: @:2: Vertex 4294967298 out of range\n"},
        HostileCase{"VertexPast32BitsDimacs", "vertex32.dimacs", "p edge 3 1\ne 1 4294967298\n", 1, "",
                    "kelpor-match: @:2: vertex 4294967298 out of range 1..3\n"},
        HostileCase{"RowCountPast32BitsMtx", "rows32.mtx", kPatternBanner + "4294967299 4294967299 1\n1 1\n"s, 1, "",
                    "kelpor-match: @:2: the row count 4294967299 is outside 0 .. 2147483647\n"},
        HostileCase{"MillionCommentsGrf", "comments.grf", "p 3 2\na 1 2\na 2 3\n", 0, kPath3, "", 1000000},
        HostileCase{"MillionCommentsDimacs", "comments.dimacs", "p edge 3 2\ne 1 2\ne 2 3\n", 0, kPath3, "",
                    1000000},
        HostileCase{"MillionCommentsMtx", "comments.mtx", kPatternBanner + "3 3 2\n1 2\n2 3\n"s, 0, kPath3, "",
                    1000000},
        HostileCase{"EndsInsideANumberGrf", "cut.grf", "p 3 2\na 1 2\na 2 3", 0, kPath3, ""},
        HostileCase{"EndsInsideTheHeaderGrf", "cut-header.grf", "p 3", 1, "",
                    "kelpor-match: @:1: Wrong number of edges (0 declared, 0 found; a grf file needs at least one)\n"},
        HostileCase{"EndsInsideANumberDimacs", "cut.dimacs", "p edge 3 2\ne 1 2\ne 2 3", 0, kPath3, ""},
        HostileCase{"EndsInsideANumberMtx", "cut.mtx", kPatternBanner + "3 3 2\n1 2\n2 3"s, 0, kPath3, ""},
        HostileCase{"HugeHeaderFewEdgesGrf", "huge.grf", "p 1000000 1000000\na 1 2\na 3 4\n", 1, "",
                    "kelpor-match: @:1: Wrong number of edges (1000000 declared, 2 found)\n"},
        HostileCase{"HugeHeaderFewEdgesDimacs", "huge.dimacs", "p edge 1000000 1000000\ne 1 2\ne 3 4\n", 1, "",
                    "kelpor-match: @: file ends after 2 of 1000000 edges declared on line 1\n"},
        HostileCase{"HugeHeaderFewEntriesMtx", "huge.mtx", kPatternBanner + "1000000 1000000 1000000\n1 2\n3 4\n"s,
                    1, "", "kelpor-match: @: file ends after 2 of 1000000 entries declared on line 2\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelpor::testing
