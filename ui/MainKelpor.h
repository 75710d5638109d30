// The main window, and the state the main window and the graph view share.
#pragma once

#include <cstdint>
#include <string>

#include "graph/Records.h"
#include "ui/Controls.h"
#include "ui/Forms.h"
#include "ui/Menus.h"

namespace kelpor {

class TForm1 : public Form {
public:
    TForm1();

    MainMenu MainMenu1{*this};
    MenuItem File1{"&File"};
    MenuItem N1{"&Open"};
    MenuItem N2{"-"};
    MenuItem Exit1{"&Exit"};
    MenuItem Run1{"&Show"};
    MenuItem ShGraph1{"&Graph"};
    StatusBar StatusBar1{*this};
    MenuItem Help1{"Help"};
    MenuItem About1{"About"};
    Label Label1{*this};
    Label Label2{*this};
    Label Label3{*this};
    Label Label4{*this};

    void Exit1Click();
    void N1Click();
    void ShGraph1Click();
    void FormDestroy();
    void FormActivate();
    void About1Click();

    // The Open command from the chosen path on, as after the dialog.
    void openGraphFile(const std::string& chosen);

private:
    void designWindow();
    void placeComponents();
    void buildMenus();
    void connectHandlers();

    std::string askForGraphFile();
    void eraseOldPicture();
    void releaseCurrentGraph();
    void showLoadedGraph();
};

extern TForm1* Form1;

// The front end's shared state; everything starts as zero.
extern GraphData* currentGraph;
extern PaintBox* graphArea;      // the view's drawing area, once the view has been opened
extern MenuItem* matchingItem;   // the view's "&Matching", likewise
extern std::uint8_t graphLoaded; // some load has succeeded; never cleared
extern std::uint8_t viewOpened;  // the view has been activated; never cleared
extern std::uint8_t graphDrawn;  // the current graph has positions and the view draws it
extern std::uint8_t blinkPhase;  // the next blink draws red when set, blue when clear
extern std::uint8_t matchingDone;

// Every backslash turned into a slash.
std::string slashed(std::string path);

// The Open command's load: `current` becomes the new graph or none. A
// malformed edge list prints its message on standard output and ends the
// process with status 1. A file over the desktop's limits fails as quietly
// as the others in the window, with one line on standard error that says why.
bool loadDesktopGraph(GraphData*& current, const std::string& path);

}  // namespace kelpor
