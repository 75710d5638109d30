/*
 * Draws the current graph and animates its matching. The first activation for a graph gives it
 * random positions and publishes the drawing area and menu entry that the main window also uses;
 * until then the paint, resize and timer handlers return at once. Positions stay in layout
 * coordinates and are scaled on each pass, while the shown size remembers the scale of the picture
 * on screen so that it can be erased. Running the matching sets a flag, after which timer ticks
 * recolour the matched edges.
 */
#include "ui/MainGraph.h"

#include "engine/Engine.h"
#include "graph/Storage.h"
#include "ui/MainKelpor.h"

namespace kelpor {

TGraph* Graph = nullptr;

std::uint64_t randomState = 1;

// Advances the state modulo 2^64 and returns its upper half without the top bit, so the result is
// never negative. From the starting state 1 the upper half becomes 346, which is the first number;
// every run of the program repeats the same sequence.
std::int32_t nextRandom() {
    constexpr std::uint64_t kMultiplier = (std::uint64_t{346} << 32) + 20021;
    randomState = randomState * kMultiplier + 1;
    return static_cast<std::int32_t>((randomState >> 32) & 0x7FFFFFFFu);
}

std::int32_t randomCoordinate(std::int32_t size) {
    if (size == 0) return 0;
    // The first number, 346, gives 46 for a size of 100.
    return nextRandom() % size;
}

void layoutGraph(std::int32_t width, std::int32_t height) {
    GraphData& graph = *currentGraph;
    graph.positions = allocArray<Point>(graph.vertexCount);
    for (std::uint32_t v = 0; v < graph.vertexCount; ++v) {
        // x is drawn before y, vertex by vertex; another order would give a different layout from
        // the same state.
        graph.positions[v].x = static_cast<std::uint32_t>(randomCoordinate(width));
        graph.positions[v].y = static_cast<std::uint32_t>(randomCoordinate(height));
    }
    // Shown and layout size start equal, so the first picture is drawn unscaled.
    graph.layoutWidth = graph.shownWidth = static_cast<std::uint32_t>(width);
    graph.layoutHeight = graph.shownHeight = static_cast<std::uint32_t>(height);
}

Point scaledPosition(const GraphData& graph, std::uint32_t vertex, std::uint32_t width, std::uint32_t height) {
    const Point& p = graph.positions[vertex];
    // Multiplies before dividing, since x / layoutWidth alone would truncate to 0: x 100 in a
    // layout 400 wide lands at 200 when shown 800 wide. Both layout sizes must be nonzero, which
    // drawEdges checks through hasPicture.
    return Point{p.x * width / graph.layoutWidth, p.y * height / graph.layoutHeight};
}

namespace {

// A graph without positions, or laid out in an area of no size, has no
// picture: nothing to scale from.
bool hasPicture(const GraphData* graph) {
    return graph != nullptr && graph->positions != nullptr && graph->layoutWidth != 0 && graph->layoutHeight != 0;
}

void drawLine(Canvas& canvas, Point from, Point to) {
    canvas.moveTo(static_cast<int>(from.x), static_cast<int>(from.y));
    canvas.lineTo(static_cast<int>(to.x), static_cast<int>(to.y));
}

}  // namespace

// The twin of every half drawn is marked, so each edge is drawn once, and
// always from the same end: a pass in the background colour then covers
// exactly what an earlier pass at the same scale drew.
void drawEdges(Color color, std::uint32_t width, std::uint32_t height, EdgeFilter filter) {
    // Must come before graphArea is used, which is still null until the view has been activated.
    if (!hasPicture(currentGraph)) return;
    const GraphData& graph = *currentGraph;
    Canvas& canvas = graphArea->canvas();
    canvas.setPenColor(color);
    for (std::uint32_t i = 0; i < graph.vertexCount; ++i) {
        for (HalfEdge* h = graph.vertices[i].edges; h != nullptr; h = h->next) {
            if (h->visited) continue;
            // Marks outlive the pass, but they sit on the halves that are skipped, so the next
            // pass picks the same halves without any clearing.
            h->twin->visited = 1;
            if (filter == EdgeFilter::MatchedOnly && !h->matched) continue;
            drawLine(canvas, scaledPosition(graph, i, width, height),
                     scaledPosition(graph, static_cast<std::uint32_t>(h->target), width, height));
        }
    }
}

TGraph::TGraph() {
    designWindow();
    buildMenus();
    connectHandlers();
    startTimer();
}

void TGraph::designWindow() {
    setPixelsPerInch(120, true);
    setCaption("Graph");
    setPosition(249, 170);
    setOuterSize(435, 301);
    setBorder(BorderStyle::Sizeable);
    setColor(buttonFaceColor());
    GraphArea.setBounds(0, 0, 427, 255);
    GraphArea.setAlign(Align::Client);
}

void TGraph::buildMenus() {
    MainMenu1.add(Action1);
    Action1.add(Return1);
    MainMenu1.add(Run1);
    Run1.add(Matching1);
    MainMenu1.add(Options1);
    Options1.add(Alignment1);
    Alignment1.add(Fixed1);
    Alignment1.add(Window1);
    Window1.setChecked(true);
}

void TGraph::connectHandlers() {
    onActivate = [this] { FormActivate(); };
    onPaint = [this] { FormPaint(); };
    onResize = [this] { FormResize(); };
    Return1.onClick = [this] { Return1Click(); };
    Matching1.onClick = [this] { Matching1Click(); };
    Timer1.onTimer = [this] { Timer1Timer(); };
    Fixed1.onClick = [this] { Fixed1Click(); };
    Window1.onClick = [this] { Window1Click(); };
}

void TGraph::startTimer() {
    Timer1.setInterval(1000);
    Timer1.setEnabled(true);
}

void TGraph::drawAllEdges(Color color) {
    drawEdges(color, static_cast<std::uint32_t>(GraphArea.width()), static_cast<std::uint32_t>(GraphArea.height()),
              EdgeFilter::All);
}

void TGraph::drawMatchedEdges(Color color) {
    drawEdges(color, static_cast<std::uint32_t>(GraphArea.width()), static_cast<std::uint32_t>(GraphArea.height()),
              EdgeFilter::MatchedOnly);
}

void TGraph::FormActivate() {
    // Activation recurs whenever the window comes to the front; the setup runs again only after a
    // load has cleared graphDrawn.
    if (graphDrawn) return;
    if (currentGraph != nullptr) {
        layOutForFirstView();
    } else {
        // Opened after a failed load: an empty view with nothing to match.
        Matching1.setEnabled(false);
    }
    graphArea = &GraphArea;
    matchingItem = &Matching1;
    graphDrawn = 1;
    viewOpened = 1;
}

void TGraph::layOutForFirstView() {
    // drawEdges skips a marked half, so an edge with leftover marks on both halves would not
    // appear.
    clearVisitMarks(currentGraph);
    if (currentGraph->positions == nullptr) layoutGraph(GraphArea.width(), GraphArea.height());
}

// Every edge red, the matched ones too: the next tick recolours them.
void TGraph::FormPaint() {
    if (!graphDrawn) return;
    drawAllEdges(kRed);
}

void TGraph::FormResize() {
    if (!graphDrawn || currentGraph == nullptr) return;
    // Erases at the old scale, so it has to run before the shown size is overwritten. The redraw
    // scales from the layout positions again, so rounding does not build up over many resizes.
    drawEdges(color(), currentGraph->shownWidth, currentGraph->shownHeight, EdgeFilter::All);
    currentGraph->shownWidth = static_cast<std::uint32_t>(GraphArea.width());
    currentGraph->shownHeight = static_cast<std::uint32_t>(GraphArea.height());
    drawAllEdges(kRed);
}

void TGraph::Return1Click() { hide(); }

void TGraph::Matching1Click() {
    if (currentGraph == nullptr) return;
    const BusyCursor busy(*this);
    engine_.computeMaximumMatching(currentGraph);
    // Set only after the engine returns, so no tick draws a half-finished matching. Loading
    // another graph clears it.
    matchingDone = 1;
    Matching1.setEnabled(false);
}

void TGraph::Timer1Timer() {
    if (!graphDrawn || !matchingDone || currentGraph == nullptr) return;
    // With the phase at 0 the ticks draw blue, red, blue and so on.
    const Color color = blinkPhase ? kRed : kBlue;
    blinkPhase = !blinkPhase;
    drawMatchedEdges(color);
}

void TGraph::Fixed1Click() {
    GraphArea.setAlign(Align::None);
    // Choosing an entry does not move its check mark, so both handlers set both marks to keep
    // exactly one checked.
    Fixed1.setChecked(true);
    Window1.setChecked(false);
}

void TGraph::Window1Click() {
    GraphArea.setAlign(Align::Client);
    Fixed1.setChecked(false);
    Window1.setChecked(true);
}

}  // namespace kelpor
