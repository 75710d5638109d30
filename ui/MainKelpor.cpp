/*
 * Runs the main window and owns the current graph. Opening a file erases the old picture, frees
 * the old graph, loads the new one and then either draws it at once or leaves the layout to the
 * graph view's next activation. The shared flags defined here carry that decision to the view,
 * whose handlers test them before they draw.
 */
#include "ui/MainKelpor.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "graph/Reader.h"
#include "graph/Storage.h"
#include "ui/Dialogs.h"
#include "ui/MainAbout.h"
#include "ui/MainGraph.h"

namespace kelpor {

TForm1* Form1 = nullptr;

GraphData* currentGraph = nullptr;
PaintBox* graphArea = nullptr;
MenuItem* matchingItem = nullptr;
std::uint8_t graphLoaded = 0;
std::uint8_t viewOpened = 0;
std::uint8_t graphDrawn = 0;
std::uint8_t blinkPhase = 0;
std::uint8_t matchingDone = 0;

bool loadDesktopGraph(GraphData*& current, const std::string& path) {
    // Overwrites the pointer without freeing, so the caller must have released the old graph.
    // Clearing it first means a failed load leaves no graph.
    current = nullptr;
    ReadResult result = readGraph(path, kDesktopLimits);
    if (result.malformed()) {
        std::fputs(result.message.c_str(), stdout);
        std::fflush(stdout);
        std::exit(1);
    }
    if (result.status == ReadStatus::CountsTooLarge) {
        std::fprintf(stderr, "kelpor: %s: %s\n", path.c_str(), result.message.c_str());
    }
    current = result.graph;
    return current != nullptr;
}

std::string slashed(std::string path) {
    // For example, graphs\a.grf becomes graphs/a.grf.
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

TForm1::TForm1() {
    designWindow();
    placeComponents();
    buildMenus();
    connectHandlers();
}

void TForm1::designWindow() {
    setPixelsPerInch(96, false);
    setCaption("Kelpor");
    setPosition(229, 131);
    setOuterSize(201, 97);
    setBorder(BorderStyle::Sizeable);
    setFont(Font{"Arial", 10, windowTextColor()});
    // So wide and high that the docked status bar lies below the window.
    setScrollRange(1200, 2000);
}

void TForm1::placeComponents() {
    Label1.setBounds(16, 8, 92, 13);
    Label1.setText("Number of Vertices:");
    Label2.setBounds(16, 32, 84, 13);
    Label2.setText("Number of Edges:");
    Label3.setBounds(128, 8, 6, 13);
    Label3.setText("0");
    Label4.setBounds(128, 32, 6, 13);
    Label4.setText("0");
    // The bar ends exactly at the scroll range: 1985 + 15 = 2000 high and 1200 wide.
    StatusBar1.setBounds(0, 1985, 1200, 15);
    StatusBar1.setAlign(Align::Bottom);
}

void TForm1::buildMenus() {
    MainMenu1.add(File1);
    File1.add(N1);
    File1.add(N2);
    File1.add(Exit1);
    MainMenu1.add(Run1);
    Run1.add(ShGraph1);
    // Stays disabled until showLoadedGraph enables it after the first successful load.
    ShGraph1.setEnabled(false);
    MainMenu1.add(Help1);
    Help1.add(About1);
}

void TForm1::connectHandlers() {
    N1.onClick = [this] { N1Click(); };
    Exit1.onClick = [this] { Exit1Click(); };
    ShGraph1.onClick = [this] { ShGraph1Click(); };
    About1.onClick = [this] { About1Click(); };
    onActivate = [this] { FormActivate(); };
    onDestroy = [this] { FormDestroy(); };
}

// Ends the process from inside the handler; control does not return to main.
void TForm1::Exit1Click() { std::exit(0); }

void TForm1::N1Click() { openGraphFile(askForGraphFile()); }

void TForm1::openGraphFile(const std::string& chosen) {
    const std::string path = slashed(chosen);
    // Erasing reads the positions and shown size of the old graph, so it must precede the release.
    if (currentGraph != nullptr && viewOpened) eraseOldPicture();
    if (currentGraph != nullptr) releaseCurrentGraph();
    if (!loadDesktopGraph(currentGraph, path)) {
        // With no graph there is nothing to match.
        if (matchingItem != nullptr) matchingItem->setEnabled(false);
        return;
    }
    showLoadedGraph();
}

// A cancelled dialog gives the empty path, which fails to load.
std::string TForm1::askForGraphFile() {
    OpenDialog dialog(*this);
    dialog.setFilter("Graph files (*.grf)|*.grf|All files (*.*)|*.*");
    dialog.setDefaultExt("grf");
    dialog.setHideReadOnly(true);
    return dialog.execute() ? dialog.fileName() : std::string();
}

void TForm1::eraseOldPicture() {
    // Repaints every edge in the view's background colour at the size last shown, which covers the
    // old lines.
    drawEdges(Graph->color(), currentGraph->shownWidth, currentGraph->shownHeight, EdgeFilter::All);
}

void TForm1::releaseCurrentGraph() {
    freeGraph(currentGraph);
    // Handlers of both windows test this pointer for null, so it must not keep the freed address.
    currentGraph = nullptr;
}

void TForm1::showLoadedGraph() {
    // Reads graphLoaded before this load sets it, so the first successful load is never drawn
    // here. viewOpened guarantees that matchingItem and graphArea are set, because the view
    // assigns them first.
    const bool drawAtOnce = graphLoaded && viewOpened;
    if (drawAtOnce) {
        matchingItem->setEnabled(true);
        layoutGraph(graphArea->width(), graphArea->height());
        drawEdges(kRed, graphArea->width(), graphArea->height(), EdgeFilter::All);
    }
    StatusBar1.setPanelText("Status: Graph Loaded");
    Label3.setText(std::to_string(currentGraph->vertexCount));
    Label4.setText(std::to_string(currentGraph->edgeCount));
    // Stops the blinking until a matching has been computed for the new graph.
    matchingDone = 0;
    // When 0, the view neither paints nor blinks until its next activation lays the graph out.
    graphDrawn = drawAtOnce ? 1 : 0;
    graphLoaded = 1;
    ShGraph1.setEnabled(true);
}

void TForm1::ShGraph1Click() {
    Graph->show();
    StatusBar1.setPanelText("Status:");
}

void TForm1::About1Click() {
    Form2->setVisible(true);
    StatusBar1.setPanelText("Status:");
}

void TForm1::FormActivate() { StatusBar1.setPanelText("Status:"); }

void TForm1::FormDestroy() {
    if (currentGraph != nullptr) releaseCurrentGraph();
}

}  // namespace kelpor
