// The graph view: the current graph laid out at random, drawn edge by edge,
// matched on demand, its matched edges blinking once a second.
#pragma once

#include <cstdint>

#include "engine/Engine.h"
#include "graph/Records.h"
#include "ui/Controls.h"
#include "ui/Forms.h"
#include "ui/Menus.h"

namespace kelpor {

class TGraph : public Form {
public:
    TGraph();

    MainMenu MainMenu1{*this};
    MenuItem Action1{"&Action"};
    MenuItem Run1{"Run"};
    MenuItem Return1{"&Return"};
    MenuItem Matching1{"&Matching"};
    Timer Timer1;
    PaintBox GraphArea{*this};
    MenuItem Options1{"&Options"};
    MenuItem Alignment1{"&Alignment"};
    MenuItem Fixed1{"&Fixed"};
    MenuItem Window1{"&Window"};

    void FormActivate();
    void FormPaint();
    void FormResize();
    void Return1Click();
    void Matching1Click();
    void Timer1Timer();
    void Fixed1Click();
    void Window1Click();

    // The one engine of the program: its bloom numbers count on across
    // graphs and runs.
    const MatchingEngine& engine() const { return engine_; }

private:
    void designWindow();
    void buildMenus();
    void connectHandlers();
    void startTimer();

    void layOutForFirstView();
    void drawAllEdges(Color color);
    void drawMatchedEdges(Color color);

    MatchingEngine engine_;
};

extern TGraph* Graph;

// The pseudo-random state; 1 when the program starts, advanced by every layout.
extern std::uint64_t randomState;

std::int32_t nextRandom();
// 0 .. size - 1; 0 for a size of 0, without drawing a number.
std::int32_t randomCoordinate(std::int32_t size);

// Gives currentGraph, which has no positions yet, random positions in a
// width x height area, and records that size.
void layoutGraph(std::int32_t width, std::int32_t height);

// Where a vertex of `graph` is drawn when its layout is scaled to
// width x height; the products wrap as unsigned 32-bit values.
Point scaledPosition(const GraphData& graph, std::uint32_t vertex, std::uint32_t width, std::uint32_t height);

enum class EdgeFilter { All, MatchedOnly };

// One pass over currentGraph on graphArea, each edge at most once.
void drawEdges(Color color, std::uint32_t width, std::uint32_t height, EdgeFilter filter);

}  // namespace kelpor
