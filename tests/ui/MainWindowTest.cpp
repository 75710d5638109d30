// Start-up, the main window with its Open command, the About and the
// out-of-memory windows, and the exit statuses.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <new>
#include <stdexcept>
#include <vector>

#include "FrontEnd.h"
#include "graph/Storage.h"
#include "ui/MainAbout.h"
#include "ui/MainFaltaMem.h"
#include "ui/MainGraph.h"
#include "ui/MainKelpor.h"
#include "ui/Startup.h"

namespace kelpor::test {
namespace {

using MainWindow = FrontEndTest;

// Works the main window through its menu entries and compares labels, status text and entry states
// with globals such as graphLoaded and viewOpened. Loads go through the Open command, with a
// chooser answering in the dialog's place, or through openAtStart. Before the view has been opened
// a load only reads the graph; afterwards it also lays it out and draws it, so tests differ in
// whether they call showView() first. Running out of memory or an escaping exception must leave a
// program that can load again, while the cases that end the process run in a child.
constexpr const char* kTriangle = "p 3 3\na 1 2\na 2 3\na 1 3\n";

TEST_F(MainWindow, StartUpCreatesFourWindowsInOrderAndShowsOnlyTheMain) {
    const std::vector<Form*> expected = {Form1, Graph, FaltaMem, Form2};
    std::vector<Form*> created;
    // Comparing the pointers in sequence checks the order of creation as well as the number of
    // windows.
    for (const auto& form : testApplication().forms()) created.push_back(form.get());
    EXPECT_EQ(created, expected) << "main window, view, out-of-memory window, About window";
    testApplication().showMainForm();
    // The status text is set by the window's activation, which arrives as an event, so it is not
    // there until the loop has run.
    settle();
    EXPECT_TRUE(Form1->visible());
    EXPECT_FALSE(Graph->visible() || FaltaMem->visible() || Form2->visible()) << "only the main window is shown";
    EXPECT_EQ(Form1->Label3.text(), "0");
    EXPECT_EQ(Form1->Label4.text(), "0");
    EXPECT_FALSE(Form1->ShGraph1.enabled());
    EXPECT_EQ(Form1->StatusBar1.panelText(), "Status:") << "set when the main window becomes active";
    EXPECT_TRUE(timerRanAtStart) << "the blink timer runs from start-up";
    EXPECT_EQ(Graph->Timer1.interval(), 1000);
}

TEST_F(MainWindow, WindowsCarryTheirTexts) {
    struct Case {
        std::string shown, expected;
    };
    const Case cases[] = {
        {Form1->caption(), "Kelpor"},
        {Graph->caption(), "Graph"},
        {FaltaMem->caption(), "Erro"},
        {Form2->caption(), "About"},
        {Form1->Label1.text(), "Number of Vertices:"},
        {Form1->Label2.text(), "Number of Edges:"},
        {FaltaMem->FaltaMemLabel.text(), "Falta Memória"},
        {FaltaMem->Button1.caption(), "Sair"},
        {Form2->Label2.text(), "Generic  Maximum Matching Algorithm Implementation"},
        {Form2->Label1.text(), "Kelpor — maximum matching"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.shown, c.expected);
}

TEST_F(MainWindow, MenusStartWithTheirEntriesAndStates) {
    struct Case {
        MenuItem* entry;
        std::string caption;
        bool enabled, checked;
    };
    // At the start only "&Graph" is disabled, since there is no graph to show, and only "&Window"
    // is checked, the alignment the view begins with.
    const Case cases[] = {
        {&Form1->File1, "&File", true, false},      {&Form1->N1, "&Open", true, false},
        {&Form1->N2, "-", true, false},             {&Form1->Exit1, "&Exit", true, false},
        {&Form1->Run1, "&Show", true, false},       {&Form1->ShGraph1, "&Graph", false, false},
        {&Form1->Help1, "Help", true, false},       {&Form1->About1, "About", true, false},
        {&Graph->Action1, "&Action", true, false},  {&Graph->Return1, "&Return", true, false},
        {&Graph->Run1, "Run", true, false},         {&Graph->Matching1, "&Matching", true, false},
        {&Graph->Options1, "&Options", true, false}, {&Graph->Alignment1, "&Alignment", true, false},
        {&Graph->Fixed1, "&Fixed", true, false},    {&Graph->Window1, "&Window", true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.entry->caption(), c.caption);
        EXPECT_EQ(c.entry->enabled(), c.enabled) << c.caption << " enabled";
        EXPECT_EQ(c.entry->checked(), c.checked) << c.caption << " checked";
    }
}

TEST_F(MainWindow, StatusBarIsDockedBelowTheVisiblePart) {
    testApplication().showMainForm();
    settle();
    // 2000 less the bar's own height of 15 gives 1985.
    EXPECT_EQ(Form1->StatusBar1.top(), 1985) << "docked to the bottom of a 2000 pixel range";
    EXPECT_EQ(Form1->StatusBar1.width(), 1200);
    EXPECT_EQ(Form1->StatusBar1.height(), 15);
}

TEST_F(MainWindow, OpenAsksWithTheGraphFileDialog) {
    openGraph(kPath3);
    EXPECT_EQ(lastFilter, "Graph files (*.grf)|*.grf|All files (*.*)|*.*");
    EXPECT_EQ(lastDefaultExt, "grf");
    EXPECT_TRUE(lastHideReadOnly);
}

TEST_F(MainWindow, ASuccessfulLoadShowsTheCountsAndEnablesGraph) {
    openGraph(kPath3);
    ASSERT_NE(currentGraph, nullptr);
    EXPECT_EQ(Form1->Label3.text(), "3");
    EXPECT_EQ(Form1->Label4.text(), "2");
    EXPECT_EQ(Form1->StatusBar1.panelText(), "Status: Graph Loaded");
    EXPECT_TRUE(Form1->ShGraph1.enabled());
    EXPECT_EQ(currentGraph->positions, nullptr) << "no layout before the view is opened";
    EXPECT_TRUE(graphLoaded);
    EXPECT_FALSE(graphDrawn || viewOpened || matchingDone);
}

TEST_F(MainWindow, BackslashesInTheChosenPathBecomeSlashes) {
    // On a POSIX system "C:" is an ordinary folder name, so the file lands below the fixture
    // folder. The converted path is then a relative one, which is why the working directory has to
    // change for the load.
    files.write("C:/data/k4.grf", "p 4 6\na 1 2\na 1 3\na 1 4\na 2 3\na 2 4\na 3 4\n");
    const std::string previous = std::filesystem::current_path().string();
    ASSERT_EQ(chdir(files.path().c_str()), 0);
    answerOpenWith("C:\\data\\k4.grf");
    Form1->N1.click();
    // Changed back before the result is asserted, so that a failure there cannot leave the process
    // in a folder that goes away with the fixture.
    ASSERT_EQ(chdir(previous.c_str()), 0);
    ASSERT_NE(currentGraph, nullptr) << "C:\\data\\k4.grf reaches the reader as C:/data/k4.grf";
    EXPECT_EQ(Form1->Label3.text(), "4");
    EXPECT_EQ(slashed("a\\b\\\\c/d"), "a/b//c/d") << "every backslash, nothing else";
}

TEST_F(MainWindow, AFailedLoadReleasesTheGraphAndKeepsTheTexts) {
    struct Case {
        const char* what;
        std::optional<std::string> path;
    };
    const Case cases[] = {
        {"cancelled dialog", std::nullopt},
        {"missing file", files.path().string() + "/none.grf"},
        {"no header letter", files.write("noheader.grf", "x 3 2\na 1 2\na 2 3\n")},
        {"too many vertices", files.write("huge.grf", "p 60001 1\na 1 2\n")},
    };
    for (const Case& c : cases) {
        // Each case begins with a loaded triangle, so there is a graph to release and the count it
        // leaves on show is 3.
        openGraph(kTriangle);
        answerOpenWith(c.path);
        Form1->N1.click();
        EXPECT_EQ(currentGraph, nullptr) << c.what << ": the old graph is released, none is current";
        EXPECT_EQ(Form1->Label3.text(), "3") << c.what << ": the counts keep the released graph's numbers";
        EXPECT_EQ(Form1->StatusBar1.panelText(), "Status: Graph Loaded") << c.what;
        EXPECT_TRUE(Form1->ShGraph1.enabled()) << c.what << ": \"&Graph\" keeps its state";
        EXPECT_TRUE(graphLoaded) << c.what;
    }
}

// Quiet in the window, but a user at a terminal learns why.
TEST_F(MainWindow, AFileOverTheLimitsSaysWhyInOneLineOnStandardError) {
    struct Case {
        const char* text;
        std::string says;  // after "kelpor: PATH: "; empty for no line at all
    };
    // 60000 is itself allowed, so that row loads and prints nothing, while 60001 is refused for
    // vertices and edges alike. A missing header letter fails as well, but it is no matter of
    // limits and stays silent.
    const Case cases[] = {
        {"p 60001 1\na 1 2\n", "the vertex count 60001"},
        {"p 3 60001\na 1 2\n", "the edge count 60001"},
        {"p -1 1\na 1 2\n", "the vertex count -1"},
        {"x 3 2\na 1 2\na 2 3\n", ""},
        {"p 60000 1\na 1 2\n", ""},
    };
    for (const Case& c : cases) {
        const std::string path = files.write("limits.grf", c.text);
        answerOpenWith(path);
        ::testing::internal::CaptureStderr();
        Form1->N1.click();
        const std::string err = ::testing::internal::GetCapturedStderr();
        if (c.says.empty()) {
            EXPECT_EQ(err, "") << c.text;
            continue;
        }
        EXPECT_EQ(currentGraph, nullptr) << c.text;
        EXPECT_TRUE(err.starts_with("kelpor: " + path + ": " + c.says)) << err;
        EXPECT_NE(err.find("60000"), std::string::npos) << err << ": the limit is named";
        // One line end in the whole output, and the next check puts it last, so the message is
        // exactly one line.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_TRUE(err.ends_with("\n")) << err;
    }
    // Kept out of the table because each row there writes the file that it opens.
    answerOpenWith(files.path().string() + "/none.grf");
    ::testing::internal::CaptureStderr();
    Form1->N1.click();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "a missing file stays silent";
}

TEST_F(MainWindow, AFileGivenAtStartOpensAsFileOpenWould) {
    files.write("C:/data/k3.grf", kTriangle);
    const std::string previous = std::filesystem::current_path().string();
    ASSERT_EQ(chdir(files.path().c_str()), 0);
    openAtStart("C:\\data\\k3.grf");
    ASSERT_EQ(chdir(previous.c_str()), 0);
    ASSERT_NE(currentGraph, nullptr) << "the path is turned as the dialog's would be";
    EXPECT_EQ(Form1->Label3.text(), "3");
    EXPECT_EQ(Form1->Label4.text(), "3");
    EXPECT_EQ(Form1->StatusBar1.panelText(), "Status: Graph Loaded");
    EXPECT_TRUE(Form1->ShGraph1.enabled());
    // The fixture fills lastFilter when the Open command asks its chooser, so an empty string
    // shows that it was not asked.
    EXPECT_EQ(lastFilter, "") << "no dialog was shown";
    EXPECT_EQ(currentGraph->positions, nullptr) << "nothing laid out before the view is opened";
}

TEST_F(MainWindow, AFailedLoadWhenEmptyChangesNothing) {
    Form1->N1.click();
    EXPECT_EQ(currentGraph, nullptr);
    EXPECT_FALSE(Form1->ShGraph1.enabled());
    EXPECT_FALSE(graphLoaded);
}

TEST_F(MainWindow, ASecondLoadBeforeTheViewLaysNothingOut) {
    openGraph(kPath3);
    openGraph(kTriangle);
    EXPECT_EQ(currentGraph->positions, nullptr);
    EXPECT_FALSE(graphDrawn);
    EXPECT_EQ(Form1->Label4.text(), "3");
}

TEST_F(MainWindow, OnceTheViewIsOpenedALoadLaysOutAndDrawsAtOnceEvenHidden) {
    openGraph(kPath3);
    showView();
    // Matching and then hiding the view puts two things in the way of the next load: it has to
    // clear matchingDone and enable the entry again, and it has to lay out and draw although the
    // window is not visible.
    matchEdge(*currentGraph, 0, 1);
    Graph->Matching1.click();
    Graph->Return1.click();
    openGraph(kTriangle);
    ASSERT_NE(currentGraph->positions, nullptr) << "laid out by the Open command";
    EXPECT_EQ(currentGraph->layoutWidth, static_cast<std::uint32_t>(graphArea->width()));
    EXPECT_EQ(currentGraph->layoutHeight, static_cast<std::uint32_t>(graphArea->height()));
    EXPECT_TRUE(Graph->Matching1.enabled());
    EXPECT_FALSE(matchingDone);
    EXPECT_TRUE(graphDrawn);
}

TEST_F(MainWindow, ALoadInAnOpenedViewErasesTheOldPictureAndDrawsTheNew) {
    openGraph("p 5 10\na 1 2\na 1 3\na 1 4\na 1 5\na 2 3\na 2 4\na 2 5\na 3 4\na 3 5\na 4 5\n");
    showView();
    openGraph(kTriangle);
    Canvas& canvas = graphArea->canvas();
    int red = 0;
    for (int y = 0; y < graphArea->height(); ++y) {
        for (int x = 0; x < graphArea->width(); ++x) red += canvas.pixel(x, y) == kRed ? 1 : 0;
    }
    EXPECT_GT(red, 0) << "the new graph is drawn at once";
    // Covers the triangle's lines in the background colour at the size they were drawn at, so any
    // other colour still found belongs to the graph loaded before it.
    drawEdges(Graph->color(), static_cast<std::uint32_t>(graphArea->width()),
              static_cast<std::uint32_t>(graphArea->height()), EdgeFilter::All);
    for (int y = 0; y < graphArea->height(); ++y) {
        for (int x = 0; x < graphArea->width(); ++x) {
            // ASSERT stops at the first pixel found, where EXPECT would report a leftover line
            // pixel by pixel.
            ASSERT_EQ(canvas.pixel(x, y), Graph->color()) << "at (" << x << ", " << y << "): a line of the old graph";
        }
    }
}

TEST_F(MainWindow, ShowGraphAndAboutSetTheStatus) {
    testApplication().showMainForm();
    settle();
    openGraph(kPath3);
    Form1->ShGraph1.click();
    settle();
    EXPECT_TRUE(Graph->visible());
    EXPECT_TRUE(Graph->active()) << "the view comes to the front";
    EXPECT_EQ(Form1->StatusBar1.panelText(), "Status:");
    // The status already reads "Status:" from the step before, so it is spoilt first to show that
    // About sets it.
    Form1->StatusBar1.setPanelText("x");
    Form1->About1.click();
    // Clicked a second time so that the command also runs with its window already open.
    Form1->About1.click();
    EXPECT_TRUE(Form2->visible());
    EXPECT_EQ(Form1->StatusBar1.panelText(), "Status:");
}

TEST_F(MainWindow, ActivatingTheMainWindowSetsTheStatus) {
    Form1->StatusBar1.setPanelText("x");
    Form1->FormActivate();
    EXPECT_EQ(Form1->StatusBar1.panelText(), "Status:");
}

TEST_F(MainWindow, DestroyingTheMainWindowReleasesTheGraph) {
    openGraph(kTriangle);
    // Guards the last check: without live blocks to begin with, a count of zero would prove
    // nothing.
    ASSERT_GT(liveBlockCount(), 0);
    testApplication().destroyForms();
    EXPECT_EQ(liveBlockCount(), 0);
}

TEST_F(MainWindow, OutOfMemoryDuringOpenRaisesItsWindowAndStopsTheCommand) {
    testApplication().showMainForm();
    settle();
    // Lets two allocations succeed and fails the third, while the triangle is still being read.
    failAllocationAfter(2);
    openGraph(kTriangle);
    settle();
    EXPECT_TRUE(FaltaMem->visible()) << "exhaustion raises the out-of-memory window";
    EXPECT_TRUE(Form1->visible()) << "the program goes on";
    EXPECT_EQ(currentGraph, nullptr);
    EXPECT_EQ(Form1->Label3.text(), "0") << "the abandoned load shows nothing";
    EXPECT_FALSE(Form1->ShGraph1.enabled());
    FaltaMem->close();
    EXPECT_FALSE(FaltaMem->visible()) << "its close control only hides it";
}

// However often memory runs out, and wherever: in our allocator, in the
// dialog, in a graph shown at once in the opened view.
TEST_F(MainWindow, EveryOutOfMemoryEndsAtItsWindowAgainAndAgain) {
    struct Case {
        const char* what;
        bool viewOpened;
        std::function<void()> open;
    };
    const Case cases[] = {
        {"allocZeroed while reading", false,
         [this] {
             failAllocationAfter(2);
             openGraph(kTriangle);
         }},
        {"allocZeroed while laying out in the opened view", true,
         [this] {
             // The first failure that no longer stops the read.
             for (std::int64_t k = 0; currentGraph == nullptr || k == 0; ++k) {
                 // As long as the read itself fails there is no current graph and the window comes
                 // up, so it is closed before the next try. The first k that lets the read finish
                 // hits the layout's first allocation, which leaves a graph without positions.
                 // Testing k == 0 in the loop forces one try even though a graph is still current
                 // from before.
                 FaltaMem->close();
                 failAllocationAfter(k);
                 openGraph(kTriangle);
             }
         }},
        {"the dialog", false,
         [] {
             // Here the exception is the standard library's and does not come from the graph
             // allocator, yet it must end at the same window.
             setFileChooser([](const OpenDialog&) -> std::optional<std::string> { throw std::bad_alloc(); });
             Form1->N1.click();
         }},
    };
    // Fails the test if running out of memory is reported like an ordinary error. The plus sign
    // turns the lambda into a plain function pointer.
    setErrorReporter(+[](const std::string& message) { ADD_FAILURE() << "message box: " << message; });
    testApplication().showMainForm();
    settle();
    // Enables Show > Graph, which showView() needs in the second case.
    openGraph(kPath3);
    for (const Case& c : cases) {
        if (c.viewOpened) showView();
        for (int round = 1; round <= 3; ++round) {
            c.open();
            // A failure that has not happened yet would otherwise hit settle() or the load at the
            // end of the case.
            failAllocationAfter(-1);
            settle();
            EXPECT_TRUE(FaltaMem->visible()) << c.what << ", time " << round;
            if (c.viewOpened) {
                ASSERT_NE(currentGraph, nullptr) << c.what << ": the graph was read";
                EXPECT_EQ(currentGraph->positions, nullptr) << c.what << ": its layout was abandoned";
            }
            // Closed so that the next round has to raise the window again to pass.
            FaltaMem->close();
            settle();
        }
        // Also gives the Open command a chooser that answers again, after the case whose chooser
        // throws.
        openGraph(kPath3);
        EXPECT_NE(currentGraph, nullptr) << c.what << ": the program goes on";
    }
}

// The reporter is a plain function and cannot capture, so the message is kept here. It outlives a
// single test, which is why the test clears it first.
std::string reported;
void recordError(const std::string& message) { reported = message; }

TEST_F(MainWindow, AnErrorEscapingAHandlerIsShownAndTheProgramGoesOn) {
    reported.clear();
    setErrorReporter(recordError);
    // Thrown in the middle of the Open command. The click below has to return normally, so the
    // exception must be caught and reported before it gets back to the test.
    setFileChooser([](const OpenDialog&) -> std::optional<std::string> { throw std::runtime_error("no dialog"); });
    Form1->N1.click();
    EXPECT_EQ(reported, "no dialog");
    openGraph(kPath3);
    EXPECT_EQ(Form1->Label3.text(), "3");
}

using MainWindowDeathTest = FrontEndTest;

TEST_F(MainWindowDeathTest, ExitEndsWithStatusZero) {
    // This style starts the test program afresh for the child instead of going on in a fork of a
    // process that already holds the GUI library's state. Google Test restores its flags after
    // each test, so every death test here sets it again.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(Form1->Exit1.click(), ::testing::ExitedWithCode(0), "");
}

TEST_F(MainWindowDeathTest, SairEndsWithStatusOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Leaving through the out-of-memory window counts as a failure to whoever started the program,
    // hence 1 where Exit gives 0. The empty pattern accepts whatever the child writes to standard
    // error.
    EXPECT_EXIT(FaltaMem->Button1.click(), ::testing::ExitedWithCode(1), "");
}

TEST_F(MainWindowDeathTest, AMalformedEdgeListEndsWithStatusOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child runs this body again from its start, so it writes and opens a file of its own.
    // Vertex 7 lies past the 3 that the header declares, and unlike the quiet failures this ends
    // the process inside the click.
    const std::string path = files.write("bad.grf", "p 3 2\na 1 2\na 2 7\n");
    answerOpenWith(path);
    EXPECT_EXIT(Form1->N1.click(), ::testing::ExitedWithCode(1), "");
}

}  // namespace
}  // namespace kelpor::test
