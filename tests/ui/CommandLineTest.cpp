// The desktop program's command line, and what it answers without a display.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "ui/Startup.h"

namespace kelpor {
namespace {

using testing::Outcome;
using testing::runCommand;
using testing::writeScratchFile;

// The list comes in by value, so putting the program name at argv[0] leaves the caller's case as
// it was, and an empty list still gives an argc of 1. No null pointer follows the last argument,
// so the parser has to stop at the count.
CommandLine parse(std::vector<const char*> args) {
    args.insert(args.begin(), "kelpor");
    return parseCommandLine(static_cast<int>(args.size()), args.data());
}

TEST(CommandLine, SortsOptionsFromFiles) {
    // qtMayTake counts the files that stand right after a one-dash option, since such a word may
    // be that option's value. In "-display :1 g.grf -reverse", :1 follows -display and counts,
    // while g.grf follows :1 and does not, which gives 1. In "-x -- g.grf" the "--" stands between
    // the two, which gives 0.
    struct Case {
        std::vector<const char*> args;
        bool help, version;
        std::vector<std::string> files, unknown;
        std::size_t qtMayTake;
    };
    const Case cases[] = {
        {{}, false, false, {}, {}, 0},
        {{"g.grf"}, false, false, {"g.grf"}, {}, 0},
        {{"--help"}, true, false, {}, {}, 0},
        {{"--version", "g.grf"}, false, true, {"g.grf"}, {}, 0},
        {{"--bogus", "-x"}, false, false, {}, {"--bogus", "-x"}, 0},
        {{"--", "--help", "-"}, false, false, {"--help", "-"}, {}, 0},
        {{"a.grf", "b.grf"}, false, false, {"a.grf", "b.grf"}, {}, 0},
        {{"-display", ":1", "g.grf", "-reverse"}, false, false, {":1", "g.grf"}, {"-display", "-reverse"}, 1},
        {{"-x", "--", "g.grf"}, false, false, {"g.grf"}, {"-x"}, 0},
    };
    for (const Case& c : cases) {
        const CommandLine line = parse(c.args);
        // The leading :: is needed: inside kelpor, plain testing would find kelpor::testing, the
        // support code, and not GoogleTest.
        const std::string shown = ::testing::PrintToString(c.args);
        EXPECT_EQ(line.help, c.help) << shown;
        EXPECT_EQ(line.version, c.version) << shown;
        EXPECT_EQ(line.files, c.files) << shown;
        EXPECT_EQ(line.unknownOptions, c.unknown) << shown;
        EXPECT_EQ(line.filesQtMayTake, c.qtMayTake) << shown << ": files right after a one-dash option";
    }
}

// The real program with no display at all, and no platform chosen for it.
Outcome runKelpor(const std::string& environment, const std::string& arguments) {
    // The case's environment comes after the -u options, so an assignment such as DISPLAY=:987
    // puts back a variable just removed. The arguments go in unquoted to be split into words, so a
    // caller quotes any path that must stay whole. Leak reports are off because they would change
    // the stderr and the status compared here.
    return runCommand("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ASAN_OPTIONS=detect_leaks=0 " +
                      environment + " '" KELPOR "' " + arguments);
}

TEST(KelporWithoutDisplay, AnswersHelpVersionAndUsageErrors) {
    struct Case {
        std::string arguments;
        int status;
        std::string out, err;
    };
    // Help wins over an unknown option, so "--bogus --help" ends with 0 and no error. In the last
    // case three words count as files and :1 may belong to -display; that still leaves two, one
    // too many.
    const Case cases[] = {
        {"--version", 0, "kelpor " KELPOR_VERSION "\n", ""},
        {"--bogus", 2, "", "kelpor: unknown option --bogus; try 'kelpor --help'\n"},
        {"--bogus --help", 0, "", ""},
        // Usage errors come before the display is looked for.
        {"a.grf b.grf", 2, "", "kelpor: one file at a time; try 'kelpor --help'\n"},
        {"-display :1 a.grf b.grf", 2, "", "kelpor: one file at a time; try 'kelpor --help'\n"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = runKelpor("", c.arguments);
        EXPECT_EQ(outcome.status, c.status) << c.arguments;
        // An empty out means stdout is not compared, as for "--bogus --help"; stderr is compared
        // even when it should be empty.
        if (!c.out.empty()) {
            EXPECT_EQ(outcome.out, c.out) << c.arguments;
        }
        EXPECT_EQ(outcome.err, c.err) << c.arguments;
    }
    const Outcome help = runKelpor("", "--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("usage: kelpor [FILE]\n")) << help.out;
    EXPECT_NE(help.out.find("--version"), std::string::npos) << help.out;
}

TEST(KelporWithoutDisplay, SaysSoInOneLineAndExitsOne) {
    struct Case {
        std::string environment;
        std::string err;
    };
    const Case cases[] = {
        {"", "kelpor: no display: DISPLAY is not set\n"},
        {"DISPLAY=:987", "kelpor: cannot open the display :987\n"},
    };
    // The graph is well formed, so the status of 1 below comes from the display and not from the
    // file, which would also end with 1 if malformed.
    const std::string graph = writeScratchFile("g.grf", "p 3 2\na 1 2\na 2 3\n");
    for (const Case& c : cases) {
        for (const std::string& arguments : {std::string(), graph}) {
            const Outcome outcome = runKelpor(c.environment, arguments);
            EXPECT_EQ(outcome.status, 1) << c.environment << " " << arguments;
            EXPECT_EQ(outcome.err, c.err) << c.environment << " " << arguments << ": Qt's own words held back";
            EXPECT_EQ(outcome.out, "");
        }
    }
}

// Offscreen, the program needs no display: what it does before its event loop.
TEST(KelporAtStart, RefusesTwoFilesAndEndsOnAMalformedOne) {
    const std::string good = writeScratchFile("good.grf", "p 3 2\na 1 2\na 2 3\n");
    // The header allows three vertices, so the edge from 2 to 9 breaks the range.
    const std::string bad = writeScratchFile("bad.grf", "p 3 2\na 1 2\na 2 9\n");
    const Outcome two = runKelpor("QT_QPA_PLATFORM=offscreen", "'" + good + "' '" + good + "'");
    EXPECT_EQ(two.status, 2);
    // Only the end is compared, which leaves room for other stderr output ahead of the program's
    // own line.
    EXPECT_TRUE(two.err.ends_with("kelpor: one file at a time; try 'kelpor --help'\n")) << two.err;
    const Outcome malformed = runKelpor("QT_QPA_PLATFORM=offscreen", "'" + bad + "'");
    EXPECT_EQ(malformed.status, 1);
    EXPECT_EQ(malformed.out, "Vertex 9 out of range") << "opened as File > Open would";
}

}  // namespace
}  // namespace kelpor
