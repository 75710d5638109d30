// Start-up, the main window with its Open command, the About and the
// out-of-memory windows, and the exit statuses.
#include <gtest/gtest.h>

#include <unistd.h>

#include <stdexcept>
#include <vector>

#include "FrontEnd.h"
#include "graph/Storage.h"
#include "ui/MainAbout.h"
#include "ui/MainFaltaMem.h"
#include "ui/MainGraph.h"
#include "ui/MainKelpor.h"

namespace kelpor::test {
namespace {

using MainWindow = FrontEndTest;

constexpr const char* kTriangle = "p 3 3\na 1 2\na 2 3\na 1 3\n";

TEST_F(MainWindow, StartUpCreatesFourWindowsInOrderAndShowsOnlyTheMain) {
    const std::vector<Form*> expected = {Form1, Graph, FaltaMem, Form2};
    std::vector<Form*> created;
    for (const auto& form : testApplication().forms()) created.push_back(form.get());
    EXPECT_EQ(created, expected) << "main window, view, out-of-memory window, About window";
    testApplication().showMainForm();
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
    files.write("C:/data/k4.grf", "p 4 6\na 1 2\na 1 3\na 1 4\na 2 3\na 2 4\na 3 4\n");
    const std::string previous = std::filesystem::current_path().string();
    ASSERT_EQ(chdir(files.path().c_str()), 0);
    answerOpenWith("C:\\data\\k4.grf");
    Form1->N1.click();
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
    drawEdges(Graph->color(), static_cast<std::uint32_t>(graphArea->width()),
              static_cast<std::uint32_t>(graphArea->height()), EdgeFilter::All);
    for (int y = 0; y < graphArea->height(); ++y) {
        for (int x = 0; x < graphArea->width(); ++x) {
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
    Form1->StatusBar1.setPanelText("x");
    Form1->About1.click();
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
    ASSERT_GT(liveBlockCount(), 0);
    testApplication().destroyForms();
    EXPECT_EQ(liveBlockCount(), 0);
}

TEST_F(MainWindow, OutOfMemoryDuringOpenRaisesItsWindowAndStopsTheCommand) {
    testApplication().showMainForm();
    settle();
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

std::string reported;
void recordError(const std::string& message) { reported = message; }

TEST_F(MainWindow, AnErrorEscapingAHandlerIsShownAndTheProgramGoesOn) {
    reported.clear();
    setErrorReporter(recordError);
    setFileChooser([](const OpenDialog&) -> std::optional<std::string> { throw std::runtime_error("no dialog"); });
    Form1->N1.click();
    EXPECT_EQ(reported, "no dialog");
    openGraph(kPath3);
    EXPECT_EQ(Form1->Label3.text(), "3");
}

using MainWindowDeathTest = FrontEndTest;

TEST_F(MainWindowDeathTest, ExitEndsWithStatusZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(Form1->Exit1.click(), ::testing::ExitedWithCode(0), "");
}

TEST_F(MainWindowDeathTest, SairEndsWithStatusOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(FaltaMem->Button1.click(), ::testing::ExitedWithCode(1), "");
}

TEST_F(MainWindowDeathTest, AMalformedEdgeListEndsWithStatusOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path = files.write("bad.grf", "p 3 2\na 1 2\na 2 7\n");
    answerOpenWith(path);
    EXPECT_EXIT(Form1->N1.click(), ::testing::ExitedWithCode(1), "");
}

}  // namespace
}  // namespace kelpor::test
