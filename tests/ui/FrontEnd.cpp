/*
 * Drives the real windows inside one test process. A single application serves the whole process,
 * while each test starts from cleared globals, new windows and a stopped timer. Graphs get in as a
 * user would open them: the text goes to a scratch file, the file chooser is set to answer with
 * its path, and the menu item is clicked. Teardown destroys the windows before it counts live
 * blocks, so a graph still held shows up as a failure.
 */
#include "FrontEnd.h"

#include <stdlib.h>

#include <fstream>

#include "graph/Storage.h"
#include "ui/MainGraph.h"
#include "ui/MainKelpor.h"
#include "ui/Startup.h"

// Qt and fontconfig keep caches that a leak checker reports; they are not
// ours. Our own blocks are counted in TearDown. ASAN_OPTIONS still wins.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace kelpor::test {

Application& testApplication() {
    static int argc = 1;
    static char name[] = "kelpor-test";
    static char* argv[] = {name, nullptr};
    static Application* application = new Application(argc, argv);
    return *application;
}

// Handling an event can queue others, so one pass may not be enough. Five passes are a bound: work
// still queued after them stays queued.
void settle() {
    for (int round = 0; round < 5; ++round) Application::processMessages();
}

FixtureFolder::FixtureFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kelpor-ui-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
}

FixtureFolder::~FixtureFolder() { std::filesystem::remove_all(path_); }

// The name may contain subfolders, which are created first. The stream is a temporary, so it is
// closed, and the text written out, before the path is returned.
std::string FixtureFolder::write(const std::string& name, const std::string& text) const {
    const std::filesystem::path file = path_ / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
    return file.string();
}

namespace {

// Pointers are only dropped here, not freed; the last test's TearDown has to have destroyed its
// windows already. The fixed randomState gives each test the same start.
void resetFrontEndGlobals() {
    currentGraph = nullptr;
    graphArea = nullptr;
    matchingItem = nullptr;
    graphLoaded = 0;
    viewOpened = 0;
    graphDrawn = 0;
    blinkPhase = 0;
    matchingDone = 0;
    randomState = 1;
}

}  // namespace

void FrontEndTest::SetUp() {
    resetFrontEndGlobals();
    createWindows(testApplication());
    // Tests tick by hand; a real tick in a slow run would toggle the blink.
    timerRanAtStart = Graph->Timer1.enabled();
    Graph->Timer1.setEnabled(false);
    answerOpenWith(std::nullopt);
}

void FrontEndTest::TearDown() {
    testApplication().destroyForms();
    // The chooser captures the fixture's this pointer, so it must not stay installed after the
    // test.
    setFileChooser({});
    setErrorReporter(nullptr);
    setOutOfMemoryHandler(nullptr);
    setOutOfMemoryReporter(nullptr);
    failAllocationAfter(-1);
    EXPECT_EQ(liveBlockCount(), 0) << "destroying the main window releases the current graph";
}

// The answer holds for every later open until the next call. The dialog's settings are copied at
// the moment it asks, so a test can check them afterwards.
void FrontEndTest::answerOpenWith(std::optional<std::string> path) {
    setFileChooser([this, path](const OpenDialog& dialog) {
        lastFilter = dialog.filter();
        lastDefaultExt = dialog.defaultExt();
        lastHideReadOnly = dialog.hideReadOnly();
        return path;
    });
}

void FrontEndTest::openGraph(const std::string& text) {
    answerOpenWith(files.write("graph.grf", text));
    Form1->N1.click();
}

void FrontEndTest::showView() {
    Form1->ShGraph1.click();
    settle();
}

// Takes the first half-edge from u to v, so of parallel edges just one is matched. Both halves are
// flagged because they stand for the same edge. Whether u or v is already matched is not checked.
void matchEdge(GraphData& graph, std::uint32_t u, std::uint32_t v) {
    for (HalfEdge* h = graph.vertices[u].edges; h != nullptr; h = h->next) {
        if (static_cast<std::uint32_t>(h->target) != v) continue;
        h->matched = 1;
        h->twin->matched = 1;
        return;
    }
    ADD_FAILURE() << "no edge " << u << "-" << v << " to match";
}

}  // namespace kelpor::test
