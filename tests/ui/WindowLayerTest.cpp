// The window layer: immediate drawing, paints, menus, event dispatch.
#include <gtest/gtest.h>

#include <QAction>

#include <algorithm>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "FrontEnd.h"
#include "graph/Storage.h"
#include "ui/Controls.h"
#include "ui/Dialogs.h"
#include "ui/Forms.h"
#include "ui/Menus.h"

namespace kelpor::test {
namespace {

// Drives a real form, its paint box and a few menu entries, and checks the outcome through canvas
// pixels, a log of paint and activate events, and recorded error reports. Each window test gets a
// fresh, still hidden form; drawing and requests are issued directly, and settle() then lets the
// pending events run before the log or the pixels are read. The error and out-of-memory reporters
// outlive a single test, so they have to be put back afterwards. The filter test at the end needs
// no window.
class Sketch : public Form {
public:
    Sketch() {
        setClientSize(200, 150);
        Area.setAlign(Align::Client);
        onPaint = [this] { events.push_back("paint"); };
        onActivate = [this] { events.push_back("activate"); };
    }

    // Built as a child of the form before the constructor body runs, so setAlign() there already
    // has a box to work on.
    PaintBox Area{*this};
    std::vector<std::string> events;
};

class WindowLayer : public ::testing::Test {
protected:
    void SetUp() override {
        // Qt needs its application object before the first widget, so this comes before the form
        // is made.
        testApplication();
        owned = std::make_unique<Sketch>();
    }
    void TearDown() override { setErrorReporter(nullptr); }

    // Clears the log after the show has settled, so that a test sees only the events it causes
    // itself.
    void showSketch() {
        sketch().show();
        settle();
        sketch().events.clear();
    }
    Sketch& sketch() { return *owned; }

    std::unique_ptr<Sketch> owned;
};

// No settle() stands between lineTo() and pixel(): a line that waited for a paint would fail here.
TEST_F(WindowLayer, CanvasDrawsOntoTheShownSurfaceAtOnce) {
    showSketch();
    Canvas& canvas = sketch().Area.canvas();
    canvas.setPenColor(kRed);
    canvas.moveTo(10, 20);
    canvas.lineTo(50, 20);
    EXPECT_EQ(canvas.pixel(30, 20), kRed) << "a line shows without waiting for a paint";
    EXPECT_TRUE(sketch().events.empty()) << "drawing is not a paint";
}

TEST_F(WindowLayer, PaintClearsTheSurfaceAndRunsThePaintHandler) {
    showSketch();
    Canvas& canvas = sketch().Area.canvas();
    canvas.setPenColor(kBlue);
    canvas.moveTo(0, 5);
    canvas.lineTo(100, 5);
    sketch().invalidate();
    sketch().invalidate();
    settle();
    EXPECT_EQ(canvas.pixel(50, 5), sketch().color()) << "a paint wipes what was drawn before it";
    EXPECT_EQ(sketch().events, std::vector<std::string>{"paint"}) << "requests before one paint make one paint";
}

// Draws before the first show, so showSketch() does not fit here.
TEST_F(WindowLayer, DrawingWhileHiddenKeepsNothing) {
    Canvas& canvas = sketch().Area.canvas();
    canvas.setPenColor(kRed);
    canvas.moveTo(10, 10);
    canvas.lineTo(60, 10);
    sketch().show();
    settle();
    EXPECT_EQ(canvas.pixel(30, 10), sketch().color()) << "a hidden window shows nothing and keeps nothing";
}

// Shows the form directly because showSketch() would clear the very log being checked. The ASSERT
// also guarantees that back() has an element to return.
TEST_F(WindowLayer, AFormPaintedBeforeItsFirstActivationIsPaintedAfterIt) {
    sketch().show();
    settle();
    const auto& events = sketch().events;
    ASSERT_NE(std::find(events.begin(), events.end(), "activate"), events.end()) << "showing activates the form";
    EXPECT_EQ(events.back(), "paint") << "the last word after a show is a paint, after the activation";
}

TEST_F(WindowLayer, LinesFarOutsideTheSurfaceAreCutToIt) {
    showSketch();
    Canvas& canvas = sketch().Area.canvas();
    canvas.setPenColor(kRed);
    canvas.moveTo(0, 10);
    canvas.lineTo(2000000000, 10);
    EXPECT_EQ(canvas.pixel(sketch().Area.width() - 1, 10), kRed) << "the visible part of a huge line is drawn";
    // This line stays at negative x throughout but ends on row 5. Clamping its end from x =
    // -1000000000 to column 0 would colour (0, 5), the pixel read below.
    canvas.moveTo(-2000000000, -2000000000);
    canvas.lineTo(-1000000000, 5);
    EXPECT_EQ(canvas.pixel(0, 5), sketch().color()) << "a line wholly outside draws nothing";
}

TEST_F(WindowLayer, ClientAlignedBoxFollowsTheClientAreaAndAFreeOneStays) {
    showSketch();
    EXPECT_EQ(sketch().Area.width(), sketch().clientWidth());
    EXPECT_EQ(sketch().Area.height(), sketch().clientHeight());
    sketch().Area.setAlign(Align::None);
    const int width = sketch().Area.width();
    sketch().setClientSize(300, 250);
    // Lets any pending resize reach the box before the check that it kept its width. After
    // setAlign(Align::Client) below there is no such wait, because that has to work within the
    // call.
    settle();
    EXPECT_EQ(sketch().Area.width(), width) << "a free paint box keeps its size";
    sketch().Area.setAlign(Align::Client);
    EXPECT_EQ(sketch().Area.width(), sketch().clientWidth()) << "client alignment applies at once";
}

TEST_F(WindowLayer, MenuClickRunsTheHandlerOnlyWhenEnabled) {
    MenuItem entry("&Entry");
    int clicks = 0;
    entry.onClick = [&] { ++clicks; };
    entry.click();
    entry.setEnabled(false);
    entry.click();
    EXPECT_EQ(clicks, 1) << "a disabled entry cannot be chosen";
}

TEST_F(WindowLayer, ChoosingACheckedEntryLeavesTheMarkToTheHandler) {
    MenuItem entry("&Entry");
    entry.setChecked(true);
    // No handler is set yet, so this click also shows that an empty onClick does no harm.
    entry.click();
    EXPECT_TRUE(entry.checked()) << "the toolkit does not toggle the mark";
    entry.onClick = [&] { entry.setChecked(false); };
    entry.click();
    EXPECT_FALSE(entry.checked());
}

std::string reported;
void recordError(const std::string& message) { reported = message; }
int outOfMemoryReports = 0;
void countOutOfMemory() { ++outOfMemoryReports; }
void noMemoryForAMessageBox(const std::string&) { throw std::bad_alloc(); }
void noMemoryForTheWindow() {
    // Counts before throwing, so the attempt shows even though the report itself fails.
    ++outOfMemoryReports;
    throw std::bad_alloc();
}

// Whatever a handler throws stops there: Qt's event loop cannot carry it.
TEST_F(WindowLayer, DispatchContainsWhatAHandlerThrows) {
    struct Case {
        const char* what;
        EventHandler handler;
        ErrorReporter reporter;
        OutOfMemoryReporter outOfMemory;
        std::string reported;
        int outOfMemoryReports;
    };
    // In the fourth case the reporter throws bad_alloc while handling the runtime_error: nothing
    // is recorded, and the failure counts as one out-of-memory report. In the last, the
    // out-of-memory report throws too, and that must also stop inside dispatchEvent().
    const Case cases[] = {
        {"allocZeroed's exhaustion, its window up already", [] { throw OutOfMemory(); }, recordError,
         countOutOfMemory, "", 0},
        {"any other exhaustion", [] { throw std::bad_alloc(); }, recordError, countOutOfMemory, "", 1},
        {"an error", [] { throw std::runtime_error("disk on fire"); }, recordError, countOutOfMemory,
         "disk on fire", 0},
        {"an error with no memory for its message box", [] { throw std::runtime_error("disk on fire"); },
         noMemoryForAMessageBox, countOutOfMemory, "", 1},
        {"exhaustion with no memory for the window either", [] { throw std::bad_alloc(); }, recordError,
         noMemoryForTheWindow, "", 1},
    };
    for (const Case& c : cases) {
        // The recorders write to variables shared by all cases, so each case starts from empty and
        // zero.
        reported.clear();
        outOfMemoryReports = 0;
        setErrorReporter(c.reporter);
        setOutOfMemoryReporter(c.outOfMemory);
        dispatchEvent(c.handler);
        EXPECT_EQ(reported, c.reported) << c.what;
        EXPECT_EQ(outOfMemoryReports, c.outOfMemoryReports) << c.what;
    }
    // TearDown() resets only the error reporter.
    setOutOfMemoryReporter(nullptr);
}

TEST_F(WindowLayer, ASeparatorKeepsItsCaptionButGivesQtNoText) {
    MenuItem separator("-");
    EXPECT_EQ(separator.caption(), "-");
    EXPECT_TRUE(separator.action()->isSeparator());
    EXPECT_TRUE(separator.action()->text().isEmpty()) << "a style may draw a separator's text";
    MenuItem entry("&Open");
    EXPECT_EQ(entry.caption(), "&Open");
    EXPECT_EQ(entry.action()->text().toStdString(), "&Open");
}

TEST_F(WindowLayer, BusyCursorLastsForItsScopeEvenWhenAbandoned) {
    {
        const BusyCursor busy(sketch());
        EXPECT_EQ(sketch().cursor(), Cursor::HourGlass);
    }
    EXPECT_EQ(sketch().cursor(), Cursor::Default);
    // dispatchEvent() catches the exception, so unwinding destroys the BusyCursor on the way out,
    // which restores the pointer.
    dispatchEvent([this] {
        const BusyCursor busy(sketch());
        throw OutOfMemory();
    });
    EXPECT_EQ(sketch().cursor(), Cursor::Default) << "an abandoned operation gives the normal pointer back";
}

TEST(OpenDialogFilter, EntriesBecomeQtNameFilters) {
    struct Case {
        std::string filter;
        std::vector<std::string> expected;
    };
    // Descriptions and patterns alternate between bars. "Text" with "*.txt;*.md" becomes "Text
    // (*.txt *.md)", semicolons turned to spaces, while "Graph files (*.grf)" already shows its
    // pattern and gets no second one. An empty filter gives an empty list.
    const Case cases[] = {
        {"Graph files (*.grf)|*.grf|All files (*.*)|*.*", {"Graph files (*.grf)", "All files (*.*)"}},
        {"Text|*.txt;*.md", {"Text (*.txt *.md)"}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(nameFilters(c.filter), c.expected) << "filter \"" << c.filter << "\"";
}

}  // namespace
}  // namespace kelpor::test
