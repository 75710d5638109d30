// Layout, matching and drawing, then freeGraph, with LeakSanitizer on. The
// other GUI tests switch leak reports off for Qt's sake and count only the
// graph allocator's blocks; this one, built without that switch, asks
// LeakSanitizer itself whether anything of the graph outlives freeGraph.
#include <gtest/gtest.h>

#include "graph/Reader.h"
#include "graph/Storage.h"
#include "ui/MainGraph.h"
#include "ui/MainKelpor.h"
#include "ui/Startup.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>

// Qt, fontconfig and the platform plugin keep caches that they never free;
// what is allocated under them is not ours. Our blocks come from calloc in
// Storage.cpp, which no pattern below names.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libQt6\nleak:libfontconfig\nleak:libglib\nleak:libgobject\nleak:libfreetype\nleak:libdbus\n";
}
#endif

namespace kelpor::test {
namespace {

constexpr const char* kK5 = "p 5 10\na 1 2\na 1 3\na 1 4\na 1 5\na 2 3\na 2 4\na 2 5\na 3 4\na 3 5\na 4 5\n";

TEST(LeakCheck, NothingOfAGraphOutlivesFreeGraphAfterLayoutMatchingAndDrawing) {
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "LeakSanitizer comes with the sanitizer build only";
#else
    static int argc = 1;
    static char name[] = "kelpor-leak-check";
    static char* argv[] = {name, nullptr};
    Application application(argc, argv);
    createWindows(application);
    Graph->Timer1.setEnabled(false);
    ASSERT_EQ(__lsan_do_recoverable_leak_check(), 0) << "leaks before any graph: a suppression is missing";

    ReadResult result = readGraphFromText(kK5);
    ASSERT_TRUE(result.ok()) << result.message;
    currentGraph = result.graph;
    Graph->FormActivate();  // lays the graph out
    ASSERT_NE(currentGraph->positions, nullptr);
    Graph->FormPaint();
    Graph->Matching1Click();
    Graph->Timer1Timer();  // matched edges blue
    Graph->Timer1Timer();  // and red again

    freeGraph(currentGraph);
    currentGraph = nullptr;
    EXPECT_EQ(liveBlockCount(), 0);
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "LeakSanitizer found blocks that freeGraph left behind";
    application.destroyForms();
#endif
}

}  // namespace
}  // namespace kelpor::test
