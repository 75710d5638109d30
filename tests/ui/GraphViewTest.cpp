// The graph view: layout, scaling, drawing passes, activation, paint,
// resize, alignment, matching and blinking.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "FrontEnd.h"
#include "graph/Reader.h"
#include "graph/Storage.h"
#include "ui/MainFaltaMem.h"
#include "ui/MainGraph.h"
#include "ui/MainKelpor.h"

namespace kelpor::test {
namespace {

// Drives the graph view through its menu entries, handlers and window events, then reads the
// pixels of the drawing area and the front-end globals. openAndView leaves a graph laid out and
// painted; makeCurrent only installs one, for tests that call the layout or scaling functions
// themselves. Pixels are checked in two ways: around an edge's midpoint for its colour, or over
// the whole area after a pass in the background colour. currentGraph, randomState and blinkPhase
// carry over from step to step, so the order of calls inside a test matters.
class GraphView : public FrontEndTest {
protected:
    Canvas& canvas() { return Graph->GraphArea.canvas(); }
    int areaWidth() { return Graph->GraphArea.width(); }
    int areaHeight() { return Graph->GraphArea.height(); }

    // Show > Graph is disabled until a graph has loaded, so the load has to come first.
    void openAndView(const std::string& text) {
        openGraph(text);
        showView();
    }

    // A graph of our own as the current one, for the operations that work on it.
    void makeCurrent(const std::string& text) {
        // The pointer is replaced without releasing the graph it held, so a test that calls this
        // twice frees the first graph itself. The new graph has no positions until layoutGraph
        // runs.
        ReadResult result = readGraphFromText(text);
        ASSERT_TRUE(result.ok()) << result.message;
        currentGraph = result.graph;
    }

    // Scales both ends at the present area size, so the result lies on the drawn line only if the
    // last pass used that size too. The graph must already have positions.
    Point midpoint(std::uint32_t u, std::uint32_t v) {
        const auto w = static_cast<std::uint32_t>(areaWidth());
        const auto h = static_cast<std::uint32_t>(areaHeight());
        const Point a = scaledPosition(*currentGraph, u, w, h);
        const Point b = scaledPosition(*currentGraph, v, w, h);
        return Point{(a.x + b.x) / 2, (a.y + b.y) / 2};
    }

    // The pixels within one of p, so that the rounding of the line primitive
    // does not matter.
    std::vector<Color> around(Point p) {
        // Holds nine pixels, or fewer at a border. The coordinates become int before the offsets
        // are added, since an unsigned 0 plus -1 would wrap; the range test then drops whatever
        // lies outside the area.
        std::vector<Color> colors;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const int x = static_cast<int>(p.x) + dx;
                const int y = static_cast<int>(p.y) + dy;
                if (x >= 0 && y >= 0 && x < areaWidth() && y < areaHeight()) colors.push_back(canvas().pixel(x, y));
            }
        }
        return colors;
    }
    // One pixel of the exact colour is enough, so EXPECT_FALSE on this says that no pixel around
    // the point has it.
    bool shows(Point p, Color color) {
        const std::vector<Color> colors = around(p);
        return std::find(colors.begin(), colors.end(), color) != colors.end();
    }

    int count(Color color) {
        int n = 0;
        for (int y = 0; y < areaHeight(); ++y) {
            for (int x = 0; x < areaWidth(); ++x) n += canvas().pixel(x, y) == color ? 1 : 0;
        }
        return n;
    }
    // Given the background colour, this is the number of pixels still covered by a line; 0 means
    // an empty picture.
    int countNot(Color color) { return areaWidth() * areaHeight() - count(color); }

    // Draws the current graph's edges in the form's own colour. A line disappears only where this
    // pass covers the pixels of the pass that drew it, so what was drawn at another scale or from
    // another graph can stay behind and be counted.
    void wipeAtAreaSize() {
        drawEdges(Graph->color(), static_cast<std::uint32_t>(areaWidth()), static_cast<std::uint32_t>(areaHeight()),
                  EdgeFilter::All);
    }

    // Calls the timer's handler directly, so a test decides how many ticks there are and does not
    // wait for the interval.
    void tick() { Graph->Timer1Timer(); }
};

// Five vertices, all ten edges: many crossings.
constexpr const char* kK5 =
    "p 5 10\na 1 2\na 1 3\na 1 4\na 1 5\na 2 3\na 2 4\na 2 5\na 3 4\na 3 5\na 4 5\n";

TEST(RandomSequence, StartsWithTheGivenValues) {
    randomState = 1;
    const std::int32_t expected[] = {346, 13854878, 1621890440, 816282396};
    for (std::int32_t value : expected) EXPECT_EQ(nextRandom(), value) << "the generator's first values are fixed";
}

TEST(RandomSequence, ZeroSizeDrawsNoNumber) {
    randomState = 1;
    EXPECT_EQ(randomCoordinate(0), 0);
    EXPECT_EQ(randomState, 1u) << "a size of 0 draws no number";
    // 346 % 400 is 346, still the first value of the sequence, so the call with size 0 took
    // nothing from it.
    EXPECT_EQ(randomCoordinate(400), 346);
}

TEST_F(GraphView, FirstLayoutOfARunIn400By200) {
    // Numbers are drawn x then y, vertex by vertex: 346 % 400 = 346, 13854878 % 200 = 78,
    // 1621890440 % 400 = 40 and 816282396 % 200 = 196. The test does not set randomState, so these
    // values also need the fixture to start it at 1.
    makeCurrent(kPath3);
    layoutGraph(400, 200);
    const Point* p = currentGraph->positions;
    EXPECT_EQ(p[0].x, 346u);
    EXPECT_EQ(p[0].y, 78u);
    EXPECT_EQ(p[1].x, 40u);
    EXPECT_EQ(p[1].y, 196u);
    // The layout size is what the positions were drawn for, the shown size what the picture was
    // last scaled to. They are equal right after a layout and part at the first resize.
    EXPECT_EQ(currentGraph->layoutWidth, 400u);
    EXPECT_EQ(currentGraph->shownWidth, 400u);
    EXPECT_EQ(currentGraph->layoutHeight, 200u);
    EXPECT_EQ(currentGraph->shownHeight, 200u);
}

TEST_F(GraphView, ZeroWideLayoutDrawsOnlyTheYs) {
    makeCurrent(kPath3);
    layoutGraph(0, 200);
    // With nothing drawn for x, the first three numbers all go to y: 346 % 200 = 146, 13854878 %
    // 200 = 78 and 1621890440 % 200 = 40.
    const std::uint32_t ys[] = {146, 78, 40};
    for (std::uint32_t v = 0; v < 3; ++v) {
        EXPECT_EQ(currentGraph->positions[v].x, 0u) << "vertex " << v;
        EXPECT_EQ(currentGraph->positions[v].y, ys[v]) << "vertex " << v << ": y draws follow each other";
    }
}

TEST_F(GraphView, LayoutsContinueTheSequenceAndARunRepeatsIt) {
    makeCurrent(kPath3);
    layoutGraph(400, 200);
    freeGraph(currentGraph);
    makeCurrent(kPath3);
    layoutGraph(400, 200);
    randomState = 1;
    // The first layout took two numbers for each of three vertices, so six are skipped and the
    // seventh must give the x of vertex 0.
    for (int skipped = 0; skipped < 6; ++skipped) nextRandom();
    EXPECT_EQ(currentGraph->positions[0].x, static_cast<std::uint32_t>(nextRandom() % 400))
        << "a second layout goes on where the first stopped";
    freeGraph(currentGraph);
    randomState = 1;
    makeCurrent(kPath3);
    layoutGraph(400, 200);
    EXPECT_EQ(currentGraph->positions[0].x, 346u) << "a new run repeats the first layout";
}

TEST_F(GraphView, ScalingWrapsItsProductAt32Bits) {
    struct Case {
        Point stored;
        std::uint32_t layoutWidth, layoutHeight, width, height;
        Point expected;
    };
    // The second row shows truncation: 346 * 301 / 400 is 260.365 and gives 260, 78 * 151 / 200 is
    // 58.89 and gives 58. In the last row 99999 * 100000 = 9999900000 leaves 1409965408 modulo
    // 2^32, and dividing by 100000 gives 14099 where exact arithmetic would give 99999.
    const Case cases[] = {
        {{346, 78}, 400, 200, 800, 100, {692, 39}},
        {{346, 78}, 400, 200, 301, 151, {260, 58}},
        {{99999, 99999}, 100000, 100000, 100000, 100000, {14099, 14099}},
    };
    makeCurrent("p 1 1\na 1 1\n");
    // No layout has run, so the array is made by hand, with the graph allocator, whose
    // releaseBlock also takes back a layout's positions.
    currentGraph->positions = allocArray<Point>(1);
    for (const Case& c : cases) {
        currentGraph->positions[0] = c.stored;
        currentGraph->layoutWidth = c.layoutWidth;
        currentGraph->layoutHeight = c.layoutHeight;
        const Point p = scaledPosition(*currentGraph, 0, c.width, c.height);
        EXPECT_EQ(p.x, c.expected.x) << "x of (" << c.stored.x << ", " << c.stored.y << ") at " << c.width;
        EXPECT_EQ(p.y, c.expected.y) << "y of (" << c.stored.x << ", " << c.stored.y << ") at " << c.height;
    }
}

// Two parallel edges 1-2, an edge 2-3 and a self-loop at 3.
constexpr const char* kParallelAndLoop = "p 3 4\na 1 2\na 1 2\na 2 3\na 3 3\n";

TEST_F(GraphView, APassDrawsEachEdgeOnceFromItsLowerEnd) {
    openAndView(kParallelAndLoop);
    // Earlier passes may have left marks on the halves, so they are cleared to see what one single
    // pass does.
    clearVisitMarks(currentGraph);
    drawEdges(kRed, 100, 100, EdgeFilter::All);
    for (std::uint32_t i = 0; i < currentGraph->vertexCount; ++i) {
        // Each edge is met from both of its ends, so both halves are checked. For 1-2 the half at
        // vertex 0 keeps 0 and its twin at vertex 1 gets 1, the mark that keeps the pass from
        // drawing the edge a second time there.
        for (HalfEdge* h = currentGraph->vertices[i].edges; h != nullptr; h = h->next) {
            const auto target = static_cast<std::uint32_t>(h->target);
            EXPECT_NE(h->visited, h->twin->visited) << "edge " << i << "-" << target << ": exactly one half marked";
            if (target != i) {
                EXPECT_EQ(h->visited, target < i) << "half " << i << "->" << target << ": the lower end's half draws";
            }
        }
    }
    // Both ends of the loop are equal, so only the order in the list can decide which half draws.
    // The loop is the last edge of the text, and its halves are taken to stand at the head of this
    // list.
    HalfEdge* loopHead = currentGraph->vertices[2].edges;
    EXPECT_EQ(loopHead->visited, 0) << "a self-loop draws from the half nearer the head";
}

TEST_F(GraphView, ABackgroundPassAtTheSameScaleWipesEveryLine) {
    openAndView(kK5);
    // Without this guard a view that drew nothing at all would pass the wipe check below.
    ASSERT_GT(count(kRed), 0) << "the first paint draws the graph";
    wipeAtAreaSize();
    EXPECT_EQ(countNot(Graph->color()), 0) << "each edge is drawn the same way every pass, crossings included";
}

TEST_F(GraphView, AZeroSizedLayoutDrawsNothing) {
    openAndView(kPath3);
    Graph->Fixed1.click();
    // Fixed was chosen first so that the area is not stretched back over the window. The load
    // below happens in an opened view and therefore lays the graph out at this width of 0.
    Graph->GraphArea.setBounds(0, 0, 0, 200);
    openGraph(kK5);
    ASSERT_EQ(currentGraph->layoutWidth, 0u) << "laid out in an area of no width";
    // Gives the area a real size again, so there are pixels to look at, while layoutWidth stays 0
    // and cannot serve as a divisor for scaling.
    Graph->Window1.click();
    settle();
    EXPECT_EQ(countNot(Graph->color()), 0) << "nothing to scale from, nothing drawn";
}

TEST_F(GraphView, FirstActivationLaysTheGraphOutAtTheAreaSize) {
    openGraph(kPath3);
    ASSERT_EQ(currentGraph->positions, nullptr) << "a load before the view opens lays nothing out";
    // Vertex 1 is the middle of the path, so its list reaches both edges. With both halves marked,
    // a pass that did not start from cleared marks would leave them out.
    for (HalfEdge* h = currentGraph->vertices[1].edges; h != nullptr; h = h->next) h->visited = h->twin->visited = 1;
    showView();
    ASSERT_NE(currentGraph->positions, nullptr);
    EXPECT_EQ(currentGraph->layoutWidth, static_cast<std::uint32_t>(areaWidth()));
    EXPECT_EQ(currentGraph->layoutHeight, static_cast<std::uint32_t>(areaHeight()));
    EXPECT_EQ(graphArea, &Graph->GraphArea);
    EXPECT_EQ(matchingItem, &Graph->Matching1);
    EXPECT_TRUE(graphDrawn);
    EXPECT_TRUE(viewOpened);
    EXPECT_TRUE(shows(midpoint(0, 1), kRed) && shows(midpoint(1, 2), kRed))
        << "visit marks were cleared before the first pass, so every edge is drawn";
}

TEST_F(GraphView, LaterActivationsChangeNothing) {
    openAndView(kPath3);
    openGraph(kK5);
    // A new layout would move the generator on even if its array came back at the same address, so
    // both the pointer and the state are compared.
    const Point* positions = currentGraph->positions;
    const std::uint64_t state = randomState;
    Graph->hide();
    showView();
    // Called once more by hand, so the check does not depend on the window system sending an
    // activation when the view is shown again.
    Graph->FormActivate();
    EXPECT_EQ(currentGraph->positions, positions) << "the graph loaded meanwhile keeps its layout";
    EXPECT_EQ(randomState, state) << "no number drawn";
}

TEST_F(GraphView, MatchedEdgesBlinkBlueThenRedAndUnmatchedStayRed) {
    openAndView(kPath3);
    // One edge is the most that a path of three vertices can match, so the matching run has
    // nothing to add to this one. Left to itself it could as well choose the other edge, and the
    // test would not know which one blinks.
    matchEdge(*currentGraph, 0, 1);
    Graph->Matching1.click();
    tick();
    EXPECT_TRUE(shows(midpoint(0, 1), kBlue)) << "the first tick after a matching draws blue";
    EXPECT_FALSE(shows(midpoint(0, 1), kRed));
    EXPECT_TRUE(shows(midpoint(1, 2), kRed)) << "an unmatched edge stays red";
    EXPECT_FALSE(shows(midpoint(1, 2), kBlue));
    tick();
    EXPECT_TRUE(shows(midpoint(0, 1), kRed)) << "the next tick draws red";
    EXPECT_FALSE(shows(midpoint(0, 1), kBlue));
    tick();
    EXPECT_TRUE(shows(midpoint(0, 1), kBlue)) << "and so on, alternating";
}

// Whatever colour the last tick gave the matched edges, a paint draws every
// edge red, and the next tick gives them the colour of the blink again.
TEST_F(GraphView, APaintDrawsEveryEdgeRedAndTheNextTickRecoloursTheMatched) {
    struct Case {
        const char* when;
        int ticks;            // after the matching, before the paint
        bool newGraphBefore;  // the matching is of a graph loaded after a blue tick
    };
    const Case cases[] = {
        {"before the first tick", 0, false},
        {"in a blue second", 1, false},
        {"in a red second", 2, false},
        {"before the first tick of a new graph's matching", 0, true},
    };
    for (const Case& c : cases) {
        // A load does not reset the blink, so without this line each case would start in the phase
        // that the one before it left.
        blinkPhase = 0;
        openAndView(kPath3);
        // The old graph's blue tick leaves blinkPhase at 1, so the first tick after the new
        // graph's matching draws red.
        if (c.newGraphBefore) {
            matchEdge(*currentGraph, 0, 1);
            Graph->Matching1.click();
            tick();
            openGraph(kPath3);
        }
        matchEdge(*currentGraph, 0, 1);
        Graph->Matching1.click();
        for (int k = 0; k < c.ticks; ++k) tick();
        Graph->invalidate();
        settle();
        EXPECT_EQ(count(kBlue), 0) << c.when << ": every edge red";
        EXPECT_TRUE(shows(midpoint(0, 1), kRed)) << c.when << ": the matched edge red too";
        // Phase 0 means that the next tick draws blue, phase 1 red: no tick leaves 0, one tick 1,
        // two ticks 0 again. It has to be read before tick(), which toggles it.
        const Color next = blinkPhase ? kRed : kBlue;
        tick();
        EXPECT_TRUE(shows(midpoint(0, 1), next)) << c.when << ": the next tick draws the blink's colour";
        EXPECT_TRUE(shows(midpoint(1, 2), kRed)) << c.when << ": the unmatched edge stays red";
        EXPECT_FALSE(shows(midpoint(1, 2), kBlue)) << c.when;
    }
}

TEST_F(GraphView, TicksDoNothingUntilAMatchingIsDone) {
    openAndView(kPath3);
    // The edge is matched but the Matching command was not run, so matchingDone is still false and
    // holds the tick back.
    matchEdge(*currentGraph, 0, 1);
    tick();
    EXPECT_EQ(blinkPhase, 0) << "a tick that does not draw does not toggle";
    EXPECT_EQ(count(kBlue), 0);
}

TEST_F(GraphView, TicksWhileHiddenToggleAndTheViewShowsAgainInRed) {
    openAndView(kPath3);
    matchEdge(*currentGraph, 0, 1);
    Graph->Matching1.click();
    Graph->Return1.click();
    tick();
    EXPECT_EQ(blinkPhase, 1) << "a hidden tick still toggles";
    showView();
    EXPECT_EQ(count(kBlue), 0) << "shown again, the view draws every edge red";
    tick();
    tick();
    EXPECT_TRUE(shows(midpoint(0, 1), kBlue)) << "the hidden tick drew blue, so the next draws red, then blue";
}

TEST_F(GraphView, MatchingDisablesTheEntryUntilTheNextLoad) {
    openAndView(kPath3);
    // Set to 1 because a reset to 0 could not be told from the starting value.
    blinkPhase = 1;
    Graph->Matching1.click();
    EXPECT_TRUE(matchingDone);
    EXPECT_FALSE(Graph->Matching1.enabled()) << "a graph is matched once";
    EXPECT_EQ(Graph->cursor(), Cursor::Default) << "the pointer is normal again";
    openGraph(kK5);
    EXPECT_TRUE(Graph->Matching1.enabled()) << "a new graph can be matched";
    EXPECT_FALSE(matchingDone);
    EXPECT_EQ(blinkPhase, 1) << "a new graph does not reset the blink";
}

// The program has one engine: the numbers of the blooms it forms go on
// from graph to graph.
TEST_F(GraphView, BloomNumbersCountOnAcrossGraphs) {
    constexpr const char* kBloomInBloom = "p 8 9\na 6 8\na 6 3\na 3 5\na 6 7\na 8 3\na 4 2\na 2 5\na 4 1\na 7 5\n";
    // The counts are compared with this starting value, so the test does not depend on where the
    // engine begins. A counter set back for each graph would miss the second expectation.
    const std::uint32_t before = Graph->engine().bloomCounter;
    openAndView(kBloomInBloom);
    Graph->Matching1.click();
    EXPECT_EQ(Graph->engine().bloomCounter, before + 2) << "the graph forms two blooms";
    openGraph(kBloomInBloom);
    Graph->Matching1.click();
    EXPECT_EQ(Graph->engine().bloomCounter, before + 4) << "the next graph's blooms are numbered on";
}

TEST_F(GraphView, ResizeWipesTheOldScaleAndRedrawsAtTheNew) {
    openAndView(kK5);
    // The view starts with Window alignment, so the area follows the new size while the layout
    // keeps its own. There is no settle() before the checks, so the resize has to be handled by
    // the time this call returns.
    Graph->setOuterSize(600, 500);
    ASSERT_NE(static_cast<std::uint32_t>(areaWidth()), currentGraph->layoutWidth) << "the area followed the window";
    EXPECT_EQ(currentGraph->shownWidth, static_cast<std::uint32_t>(areaWidth()));
    EXPECT_EQ(currentGraph->shownHeight, static_cast<std::uint32_t>(areaHeight()));
    EXPECT_GT(count(kRed), 0) << "redrawn at the new size";
    // A pass at the new scale does not retrace lines of the old one, so any that the resize failed
    // to wipe would be counted here.
    wipeAtAreaSize();
    EXPECT_EQ(countNot(Graph->color()), 0) << "no line of the old scale is left";
}

TEST_F(GraphView, FixedKeepsTheAreaSoResizeRedrawsAtTheSameScale) {
    openAndView(kK5);
    Graph->Fixed1.click();
    const int width = areaWidth();
    const int height = areaHeight();
    Graph->setOuterSize(600, 500);
    EXPECT_EQ(areaWidth(), width);
    EXPECT_EQ(areaHeight(), height);
    EXPECT_EQ(currentGraph->shownWidth, static_cast<std::uint32_t>(width));
    EXPECT_GT(count(kRed), 0);
}

TEST_F(GraphView, WindowStretchesTheAreaAtOnceWithoutAResizeStep) {
    openAndView(kK5);
    Graph->Fixed1.click();
    // Under Fixed alignment the area stays as it was, which gives the Window entry below something
    // to stretch.
    Graph->setOuterSize(600, 500);
    const std::uint32_t shownWidth = currentGraph->shownWidth;
    Graph->Window1.click();
    EXPECT_EQ(areaWidth(), Graph->clientWidth());
    EXPECT_EQ(areaHeight(), Graph->clientHeight());
    EXPECT_EQ(currentGraph->shownWidth, shownWidth) << "shown size waits for the next resize";
}

TEST_F(GraphView, FixedAndWindowAreNeverBothChecked) {
    struct Step {
        MenuItem TGraph::*entry;
        bool fixed, window;
    };
    // Both entries are clicked twice running, since a second click on the checked one must not
    // clear it. The pointer to member lets one table name the entries of whichever view the
    // fixture has made.
    const Step steps[] = {{&TGraph::Fixed1, true, false},
                          {&TGraph::Fixed1, true, false},
                          {&TGraph::Window1, false, true},
                          {&TGraph::Window1, false, true},
                          {&TGraph::Fixed1, true, false}};
    EXPECT_FALSE(Graph->Fixed1.checked());
    EXPECT_TRUE(Graph->Window1.checked());
    int n = 0;
    for (const Step& step : steps) {
        (Graph->*step.entry).click();
        EXPECT_EQ(Graph->Fixed1.checked(), step.fixed) << "after step " << n;
        EXPECT_EQ(Graph->Window1.checked(), step.window) << "after step " << n;
        ++n;
    }
}

TEST_F(GraphView, ReturnAndTheCloseControlHideTheView) {
    openAndView(kPath3);
    Graph->Return1.click();
    EXPECT_FALSE(Graph->visible());
    showView();
    Graph->close();
    EXPECT_FALSE(Graph->visible()) << "closing only hides";
    EXPECT_TRUE(viewOpened && graphDrawn) << "hiding changes no flag";
}

TEST_F(GraphView, AFailedLoadLeavesAnEmptyViewWithNothingToMatch) {
    openAndView(kPath3);
    matchEdge(*currentGraph, 0, 1);
    Graph->Matching1.click();
    tick();
    answerOpenWith(std::nullopt);
    Form1->N1.click();
    ASSERT_EQ(currentGraph, nullptr);
    EXPECT_EQ(countNot(Graph->color()), 0) << "the old picture is wiped at once";
    EXPECT_FALSE(Graph->Matching1.enabled()) << "no graph, nothing to match";
    tick();
    Graph->FormActivate();
    // Called past its disabled entry. Together with the tick, the activation, the resize and the
    // paint that settle() delivers, it makes these handlers meet a null currentGraph.
    Graph->Matching1Click();
    Graph->setOuterSize(500, 400);
    settle();
    EXPECT_EQ(countNot(Graph->color()), 0) << "every handler leaves the missing graph alone";
    EXPECT_TRUE(graphDrawn && matchingDone) << "the flags keep their values";
}

TEST_F(GraphView, AViewFirstOpenedAfterAFailedLoadIsEmpty) {
    // The good load enables Show > Graph. The cancelled one releases the graph but leaves the
    // entry enabled, which is how the view can be opened with nothing to show.
    openGraph(kPath3);
    answerOpenWith(std::nullopt);
    Form1->N1.click();
    showView();
    EXPECT_FALSE(Graph->Matching1.enabled());
    EXPECT_EQ(countNot(Graph->color()), 0);
    EXPECT_TRUE(viewOpened && graphDrawn);
    openGraph(kPath3);
    EXPECT_TRUE(Graph->Matching1.enabled()) << "the next graph can be matched";
    EXPECT_NE(currentGraph->positions, nullptr) << "and is laid out at once";
}

TEST_F(GraphView, OutOfMemoryInTheFirstLayoutIsRetriedAtTheNextActivation) {
    openGraph(kPath3);
    // 0 makes the very next allocation fail, here the first one of the layout. The failure happens
    // once, so the FormActivate call below succeeds without switching it off.
    failAllocationAfter(0);
    showView();
    EXPECT_TRUE(FaltaMem->visible()) << "exhaustion raises the out-of-memory window";
    EXPECT_EQ(currentGraph->positions, nullptr);
    EXPECT_FALSE(graphDrawn) << "the abandoned activation did not finish";
    Graph->FormActivate();
    EXPECT_NE(currentGraph->positions, nullptr);
    EXPECT_TRUE(graphDrawn);
}

TEST_F(GraphView, OutOfMemoryInTheMatchingEndsAtItsWindowEveryTime) {
    openAndView(kK5);
    for (int round = 1; round <= 3; ++round) {
        failAllocationAfter(0);
        Graph->Matching1.click();
        failAllocationAfter(-1);
        EXPECT_TRUE(FaltaMem->visible()) << "time " << round;
        EXPECT_FALSE(matchingDone) << "time " << round << ": the abandoned matching is not done";
        EXPECT_TRUE(Graph->Matching1.enabled()) << "time " << round << ": it can be asked for again";
        EXPECT_EQ(Graph->cursor(), Cursor::Default) << "time " << round;
        // Closed so that the next round sees the window raised anew and not the one left from this
        // round.
        FaltaMem->close();
    }
    Graph->Matching1.click();
    EXPECT_TRUE(matchingDone);
    tick();
    EXPECT_GT(count(kBlue), 0) << "the matching found after the failures blinks";
}

// Kept at namespace scope because the handler that counts is a lambda without captures.
int layoutHandlerCalls = 0;

// A layout's allocations fail one by one until it has all it needs. A failed
// one leaves no positions, no blocks and no number drawn, so the layout that
// follows is the one the graph would have had.
TEST_F(GraphView, EveryAllocationOfALayoutMayFail) {
    makeCurrent(kK5);
    randomState = 1;
    layoutGraph(400, 200);
    const std::vector<Point> expected(currentGraph->positions, currentGraph->positions + currentGraph->vertexCount);
    releaseBlock(currentGraph->positions);
    currentGraph->positions = nullptr;

    // Takes the place of the handler that raises the out-of-memory window, so that its calls can
    // be counted. layoutGraph still throws OutOfMemory once it has run.
    setOutOfMemoryHandler([] { ++layoutHandlerCalls; });
    for (std::int64_t k = 0;; ++k) {
        // k allocations are let through, so the rounds fail at the first, the second and so on
        // until layoutGraph returns. The limit keeps a layout that fails every time from looping
        // for ever.
        ASSERT_LT(k, 100) << "the layout never succeeds";
        layoutHandlerCalls = 0;
        randomState = 1;
        const std::int64_t before = liveBlockCount();
        failAllocationAfter(k);
        bool threw = false;
        try {
            layoutGraph(400, 200);
        } catch (const OutOfMemory&) {
            threw = true;
        }
        // In the last round nothing failed, so the failure is still waiting and would hit some
        // later allocation.
        failAllocationAfter(-1);
        EXPECT_EQ(layoutHandlerCalls, threw ? 1 : 0) << "allocation " << k;
        if (!threw) break;
        EXPECT_EQ(currentGraph->positions, nullptr) << "allocation " << k;
        EXPECT_EQ(liveBlockCount(), before) << "a failed layout leaves blocks, allocation " << k;
        EXPECT_EQ(randomState, 1u) << "a failed layout drew numbers, allocation " << k;
        // randomState is deliberately not set back to 1 here: equal positions then show that the
        // failed try took nothing from the sequence.
        layoutGraph(400, 200);
        ASSERT_NE(currentGraph->positions, nullptr);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), currentGraph->positions,
                               [](Point a, Point b) { return a.x == b.x && a.y == b.y; }))
            << "the layout after the failure differs, allocation " << k;
        // The next round must start without positions as the first did, or the null check after
        // its failure would find this array.
        releaseBlock(currentGraph->positions);
        currentGraph->positions = nullptr;
    }
    EXPECT_NE(currentGraph->positions, nullptr);
}

}  // namespace
}  // namespace kelpor::test
