// The windows on a real X server (tests/ui/under_xvfb.sh): what the screen
// shows, checked pixel by pixel. Each suite runs in the setting it names:
// BareX without a window manager, WindowManager under openbox, HighDpi at
// 120 pixels per inch; the other two settings are at 96.
#include <gtest/gtest.h>

#include <QAction>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <functional>
#include <new>
#include <optional>
#include <string>

#include "FrontEnd.h"
#include "graph/Storage.h"
#include "ui/MainAbout.h"
#include "ui/MainFaltaMem.h"
#include "ui/MainGraph.h"
#include "ui/MainKelpor.h"
#include "ui/Startup.h"

namespace kelpor::test {
namespace {

// A busy machine may take its time to map, frame and paint a window.
bool waitUntil(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000) {
        settle();
        if (done()) return true;
        QThread::msleep(20);
    }
    return done();
}

QImage screen() {
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

// Where `now` differs from `before`: a window's outer rectangle, frame included.
QRect changedArea(const QImage& before, const QImage& now) {
    QRect area;
    for (int y = 0; y < now.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(before.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(now.constScanLine(y));
        for (int x = 0; x < now.width(); ++x) {
            if (a[x] != b[x]) area |= QRect(x, y, 1, 1);
        }
    }
    return area;
}

// Where a component's top-left pixel is on the screen.
QPoint screenOrigin(const Form& form, const Control& control) {
    return form.clientArea()->mapToGlobal(QPoint(control.left(), control.top()));
}

std::string shown(const QRect& r) {
    return std::to_string(r.width()) + "x" + std::to_string(r.height()) + " at (" + std::to_string(r.x()) + ", " +
           std::to_string(r.y()) + ")";
}

class OnScreen : public FrontEndTest {
protected:
    void SetUp() override {
        FrontEndTest::SetUp();
        background = screen();
    }

    // Shows `form` alone and checks the screen until it covers `expected`.
    void expectOnScreenAt(Form& form, const QRect& expected, const char* what) {
        form.show();
        QRect area;
        const bool there = waitUntil([&] {
            area = changedArea(background, screen());
            return area == expected;
        });
        EXPECT_TRUE(there) << what << ": the screen shows " << shown(area) << ", not " << shown(expected);
        framesSeen = framesSeen | form.window()->windowHandle()->frameMargins();
        form.hide();
        waitUntil([&] { return changedArea(background, screen()).isEmpty(); });
    }

    QImage background;
    QMargins framesSeen;
};

// Whether `control` of `form` is uncovered on the screen: the topmost window
// at its centre is the form's.
bool uncovered(const Form& form, const Control& control) {
    const QPoint centre = screenOrigin(form, control) + QPoint(control.width() / 2, control.height() / 2);
    return QGuiApplication::topLevelAt(centre) == form.window()->windowHandle();
}

// kelpor FILE as the program starts it, with memory running out while the
// file loads: the out-of-memory window is in front of the main window, as
// it is from the Open command.
void expectOutOfMemoryAtStartInFront(const std::string& path) {
    bool shown = false;
    bool label = false;
    bool button = false;
    QTimer::singleShot(0, [&] {
        shown = waitUntil([] {
            return Form1->window()->windowHandle()->isExposed() && FaltaMem->visible() &&
                   FaltaMem->window()->windowHandle()->isExposed();
        });
        // A window manager may still restack what it has just mapped.
        QThread::msleep(300);
        settle();
        label = uncovered(*FaltaMem, FaltaMem->FaltaMemLabel);
        button = uncovered(*FaltaMem, FaltaMem->Button1);
        Form1->close();
    });
    testApplication().run([&path] {
        failAllocationAfter(2);
        openAtStart(path);
    });
    ASSERT_TRUE(shown) << "the out-of-memory window is not on the screen";
    EXPECT_TRUE(label) << "\"Falta Memória\" is covered";
    EXPECT_TRUE(button) << "\"Sair\" is covered";
}

// The pixels of `image` that differ from its top-left corner, the background.
int inkIn(const QImage& image) {
    const QRgb background = image.pixel(0, 0);
    int ink = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) ink += image.pixel(x, y) != background ? 1 : 0;
    }
    return ink;
}

// Each label of `form` as the screen shows it, against its text drawn in a
// box with room below: a label that cuts a descender off shows less ink.
void expectLabelsShowAllTheirText(Form& form) {
    form.show();
    ASSERT_TRUE(waitUntil([&form] { return form.window()->windowHandle()->isExposed(); }));
    const QImage now = screen();
    const QList<QLabel*> labels = form.clientArea()->findChildren<QLabel*>();
    ASSERT_FALSE(labels.isEmpty());
    for (const QLabel* label : labels) {
        QLabel whole;
        whole.setFont(label->font());
        whole.setPalette(label->palette());
        whole.setAlignment((label->alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignTop);
        whole.setText(label->text());
        whole.resize(label->width(), 3 * label->height());
        // Label2's box runs past the window's right edge, as designed.
        const QRect client(form.clientArea()->mapToGlobal(QPoint(0, 0)), form.clientArea()->size());
        const QRect box = QRect(label->mapToGlobal(QPoint(0, 0)), label->size()) & client;
        const QImage shown = now.copy(box);
        const QImage drawn =
            whole.grab().toImage().convertToFormat(QImage::Format_RGB32).copy(0, 0, box.width(), whole.height());
        EXPECT_EQ(inkIn(shown), inkIn(drawn))
            << '"' << label->text().toStdString() << "\" is cut off in its box of " << label->height() << " rows";
        EXPECT_LE(label->y() + label->height(), form.clientHeight()) << label->text().toStdString();
    }
    form.hide();
}

// The About window keeps its size, scaled from 96 pixels per inch, and its
// labels hold their descenders.
void expectTheAboutWindowHoldsItsText() {
    EXPECT_EQ(Form2->window()->size(), QSize(Form2->scaled(276), Form2->scaled(62)));
    expectLabelsShowAllTheirText(*Form2);
}

// Outer sizes and positions as designed: no frame without a window manager.
class HighDpi : public OnScreen {};

TEST_F(HighDpi, OnlyTheFormsMeantToScaleDoAndOnlyOnce) {
    ASSERT_EQ(qRound(QGuiApplication::primaryScreen()->logicalDotsPerInch()), 120) << "run with --dpi 120";
    EXPECT_EQ(Form1->window()->devicePixelRatioF(), 1.0) << "Qt scales nothing itself";
    expectOnScreenAt(*Form1, QRect(229, 131, 201, 97), "the main window, never scaled");
    expectOnScreenAt(*Graph, QRect(249, 170, 435, 301), "the view, designed at 120 dpi");
    expectOnScreenAt(*FaltaMem, QRect(244, 113, 241, 90), "the out-of-memory window, designed at 120 dpi");
    expectOnScreenAt(*Form2, QRect(243, 176, 345, 78), "the About window, 276 x 62 designed at 96 dpi");
}

TEST_F(HighDpi, TheAboutWindowsLabelsHoldTheirText) { expectTheAboutWindowHoldsItsText(); }

// A line of the view covers one screen pixel per column, without steps.
TEST_F(HighDpi, OnePixelLinesAreOneDevicePixelWide) {
    Graph->show();
    Canvas& canvas = Graph->GraphArea.canvas();
    const QColor red(255, 0, 0);
    QImage now;
    QPoint origin;
    // The first paints clear the surface: draw until the line stays.
    const bool drawn = waitUntil([&] {
        canvas.setPenColor(kRed);
        canvas.moveTo(10, 10);
        canvas.lineTo(110, 60);
        origin = screenOrigin(*Graph, Graph->GraphArea);
        now = screen();
        return now.pixelColor(origin + QPoint(10, 10)) == red && now.pixelColor(origin + QPoint(108, 59)) == red;
    });
    ASSERT_TRUE(drawn) << "the line did not reach the screen";
    for (int x = 11; x < 110; ++x) {
        int reds = 0;
        for (int y = 0; y < 80; ++y) reds += now.pixelColor(origin + QPoint(x, y)) == red ? 1 : 0;
        EXPECT_EQ(reds, 1) << "column " << x << " of the line";
    }
}

class WindowManager : public OnScreen {};

// Under openbox the frame arrives after the first show; the outer sizes are
// made good then. At 96 dpi the view and the out-of-memory window scale by 96/120.
TEST_F(WindowManager, OuterSizesIncludeTheFrame) {
    ASSERT_EQ(qRound(QGuiApplication::primaryScreen()->logicalDotsPerInch()), 96);
    expectOnScreenAt(*Form1, QRect(229, 131, 201, 97), "the main window");
    expectOnScreenAt(*Graph, QRect(249, 170, 348, 241), "the view");
    expectOnScreenAt(*FaltaMem, QRect(244, 113, 193, 72), "the out-of-memory window");
    EXPECT_FALSE(framesSeen.isNull()) << "openbox gave the windows no frame: the test proves nothing";
}

TEST_F(WindowManager, OutOfMemoryFromAFileGivenAtStartIsInFront) {
    expectOutOfMemoryAtStartInFront(files.write("start.grf", kPath3));
}

TEST_F(WindowManager, AWindowResizedByTheUserKeepsItsSize) {
    Form1->show();
    ASSERT_TRUE(waitUntil([this] { return changedArea(background, screen()) == QRect(229, 131, 201, 97); }));
    Form1->window()->resize(300, 200);
    ASSERT_TRUE(waitUntil([] { return Form1->window()->size() == QSize(300, 200); }));
    Form1->hide();
    settle();
    Form1->show();
    settle();
    EXPECT_TRUE(waitUntil([] { return Form1->window()->size() == QSize(300, 200); }))
        << "showing again resizes nothing; now " << Form1->window()->width() << "x" << Form1->window()->height();
}

class BareX : public OnScreen {};

void noMemoryForAMessageBox(const std::string&) { throw std::bad_alloc(); }

// Twice through the allocation-failure seam, then from the dialog while not
// even a message box could be had.
TEST_F(BareX, OutOfMemoryAgainAndAgainEndsAtItsWindowEachTime) {
    setErrorReporter(noMemoryForAMessageBox);
    Form1->show();
    const std::function<void()> opens[] = {
        [this] {
            failAllocationAfter(2);
            openGraph(kPath3);
        },
        [this] {
            failAllocationAfter(2);
            openGraph(kPath3);
        },
        [] {
            setFileChooser([](const OpenDialog&) -> std::optional<std::string> { throw std::bad_alloc(); });
            Form1->N1.click();
        },
    };
    int time = 0;
    for (const auto& open : opens) {
        ++time;
        open();
        failAllocationAfter(-1);
        EXPECT_TRUE(waitUntil([] { return FaltaMem->visible() && FaltaMem->window()->windowHandle()->isExposed(); }))
            << "time " << time << ": the out-of-memory window is not on the screen";
        EXPECT_EQ(currentGraph, nullptr) << "time " << time;
        FaltaMem->close();
        ASSERT_TRUE(waitUntil([] { return !FaltaMem->visible(); }));
    }
    openGraph(kPath3);
    ASSERT_NE(currentGraph, nullptr) << "the program goes on";
    EXPECT_EQ(Form1->Label3.text(), "3");
}

TEST_F(BareX, TheAboutWindowsLabelsHoldTheirText) { expectTheAboutWindowHoldsItsText(); }

TEST_F(BareX, OutOfMemoryFromAFileGivenAtStartIsInFront) {
    expectOutOfMemoryAtStartInFront(files.write("start.grf", kPath3));
}

// A stray "-" would be drawn where a plain separator has none.
TEST_F(BareX, TheFileMenusSeparatorIsALineOnly) {
    QMenu expected;
    expected.addAction("&Open");
    expected.addSeparator();
    expected.addAction("&Exit");
    QMenu* file = Form1->File1.action()->menu();
    ASSERT_NE(file, nullptr);
    file->adjustSize();
    expected.adjustSize();
    ASSERT_EQ(file->size(), expected.size());
    EXPECT_EQ(file->grab().toImage(), expected.grab().toImage()) << "the separator draws more than a line";
}

// Opening and closing one of the view's menus over the picture repaints it:
// the matched edges red with the rest, until a tick recolours them.
TEST_F(BareX, AMenuOverTheViewRepaintsItRedUntilTheNextTick) {
    openGraph(kPath3);
    showView();
    ASSERT_TRUE(waitUntil([] { return graphDrawn != 0 && Graph->window()->windowHandle()->isExposed(); }));
    matchEdge(*currentGraph, 0, 1);
    Graph->Matching1.click();
    Graph->Timer1Timer();
    const auto width = static_cast<std::uint32_t>(Graph->GraphArea.width());
    const auto height = static_cast<std::uint32_t>(Graph->GraphArea.height());
    const Point a = scaledPosition(*currentGraph, 0, width, height);
    const Point b = scaledPosition(*currentGraph, 1, width, height);
    const QPoint middle = screenOrigin(*Graph, Graph->GraphArea) +
                          QPoint(static_cast<int>(a.x + b.x) / 2, static_cast<int>(a.y + b.y) / 2);
    const auto around = [&middle](const QColor& color) {
        const QImage now = screen();
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                if (now.pixelColor(middle + QPoint(dx, dy)) == color) return true;
            }
        }
        return false;
    };
    const QColor blue(0, 0, 255);
    const QColor red(255, 0, 0);
    ASSERT_TRUE(waitUntil([&] { return around(blue); })) << "the tick's blue did not reach the screen";

    int paints = 0;
    const EventHandler paint = Graph->onPaint;
    Graph->onPaint = [&] {
        ++paints;
        paint();
    };
    QMenu* action = Graph->Action1.action()->menu();
    action->popup(middle - QPoint(20, 10));
    ASSERT_TRUE(waitUntil([action] { return action->isVisible(); }));
    action->hide();
    ASSERT_TRUE(waitUntil([&] { return paints > 0; })) << "the uncovered view was not painted";
    EXPECT_TRUE(waitUntil([&] { return around(red) && !around(blue); })) << "the repaint left the matched edge blue";
    Graph->onPaint = paint;
    Graph->Timer1Timer();
    Graph->Timer1Timer();
    EXPECT_TRUE(waitUntil([&] { return around(blue); })) << "red, then blue: the ticks recolour the matched edge";
}

}  // namespace
}  // namespace kelpor::test
