/*
 * Wraps Qt widgets as the controls of a form and ties them to its scaling, docking and painting. A
 * control puts its widget into the form's client area and registers itself there. Sizes then come
 * from setBounds or from the form's realign, and both end in place, which tells the derived class
 * through geometryChanged. Canvas strokes go into an image owned by SurfaceWidget, and Qt's
 * repaints only copy that image, so they never run the form's onPaint. Clicks and timeouts reach
 * their handlers through dispatchEvent, which contains exceptions.
 */
#include "ui/Controls.h"

#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <cmath>
#include <utility>

namespace kelpor {
namespace {

QColor toQColor(Color color) { return QColor(color.red, color.green, color.blue); }

QFont scaledFont(const Form& form, const Font& font) {
    QFont qfont(QString::fromStdString(font.family));
    qfont.setPixelSize(form.scaled(font.pixelHeight));
    return qfont;
}

struct Segment {
    double x0, y0, x1, y1;
};

// Liang-Barsky: the part of `s` inside [left, right] x [top, bottom], if any.
// Lines far outside the surface are cut down before Qt sees them, because
// its rasterizer works in fixed point and would overflow.
bool clipSegment(Segment& s, double left, double top, double right, double bottom) {
    double t0 = 0.0;
    double t1 = 1.0;
    const double dx = s.x1 - s.x0;
    const double dy = s.y1 - s.y0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {s.x0 - left, right - s.x0, s.y0 - top, bottom - s.y0};
    for (int i = 0; i < 4; ++i) {
        // Parallel to this side: there is no crossing to divide for, so the line is either wholly
        // outside it or not limited by it.
        if (p[i] == 0.0) {
            if (q[i] < 0.0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0) {
            t0 = std::max(t0, t);
        } else {
            t1 = std::min(t1, t);
        }
        if (t0 > t1) return false;
    }
    s = Segment{s.x0 + t0 * dx, s.y0 + t0 * dy, s.x0 + t1 * dx, s.y0 + t1 * dy};
    return true;
}

}  // namespace

// The pixels a paint box shows. Qt paints the widget from them; the canvas
// draws into them at once.
class SurfaceWidget final : public QWidget {
public:
    explicit SurfaceWidget(Form& form) : form_(form) {}

    void resizeSurface(QSize size) {
        // A size with a zero side gives a null image, on which no painter can work; hence the
        // checks here and in drawLine.
        QImage next(size, QImage::Format_RGB32);
        next.fill(toQColor(form_.color()));
        if (!pixels_.isNull() && !next.isNull()) {
            QPainter painter(&next);
            // The old picture stays at the top left until the queued paint of the form clears it,
            // and any added area already has the form's colour.
            painter.drawImage(0, 0, pixels_);
        }
        pixels_ = std::move(next);
    }

    void clear(Color background) {
        pixels_.fill(toQColor(background));
        update();
    }

    void drawLine(int x0, int y0, int x1, int y1, Color color) {
        if (!isVisible() || pixels_.isNull()) return;
        Segment s{double(x0), double(y0), double(x1), double(y1)};
        // The bounds reach one pixel past each edge because the pen leaves out the end pixel. On a
        // surface 100 wide, a line going right is cut at x = 100, so column 99 is still drawn.
        if (!clipSegment(s, -1.0, -1.0, pixels_.width(), pixels_.height())) return;
        const QPoint from(static_cast<int>(std::lround(s.x0)), static_cast<int>(std::lround(s.y0)));
        const QPoint to(static_cast<int>(std::lround(s.x1)), static_cast<int>(std::lround(s.y1)));
        QPainter painter(&pixels_);
        QPen pen(toQColor(color), 0);
        // With a flat cap the end point itself is not painted.
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        painter.drawLine(from, to);
        // The margin of one pixel keeps both end points in the updated area, also when the line
        // runs right to left or upwards.
        update(QRect(from, to).normalized().adjusted(-1, -1, 1, 1));
    }

    Color pixel(int x, int y) const {
        const QColor c = pixels_.pixelColor(x, y);
        return Color{static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
                     static_cast<std::uint8_t>(c.blue())};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        contain([this] {
            QPainter painter(this);
            painter.drawImage(0, 0, pixels_);
        });
    }

private:
    Form& form_;
    QImage pixels_;
};

Control::Control(Form& form, std::unique_ptr<QWidget> widget) : form_(form), widget_(std::move(widget)) {
    // The parent comes first, since a widget without one would show as a window of its own, and
    // setParent hides the widget, so show has to follow.
    widget_->setParent(form.clientArea());
    widget_->show();
    form_.attach(*this);
}

// A control must be destroyed before its form: detach uses the form, and the client area would
// otherwise delete the child widget that widget_ also owns.
Control::~Control() { form_.detach(*this); }

void Control::setBounds(int left, int top, int width, int height) {
    place(form_.scaled(left), form_.scaled(top), form_.scaled(width), form_.scaled(height));
    // A docked control keeps only what realign leaves it: for Bottom that is the height, for
    // Client nothing.
    if (align_ != Align::None) form_.realign();
}

void Control::setAlign(Align align) {
    align_ = align;
    form_.realign();
}

int Control::left() const { return widget_->x(); }
int Control::top() const { return widget_->y(); }
int Control::width() const { return widget_->width(); }
int Control::height() const { return widget_->height(); }

void Control::place(int left, int top, int width, int height) {
    const QRect bounds(left, top, width, height);
    // Unchanged bounds stop here, so a realign that moves nothing neither reallocates a paint
    // box's image nor queues another paint.
    if (bounds == widget_->geometry()) return;
    widget_->setGeometry(bounds);
    geometryChanged();
}

Label::Label(Form& form) : Control(form, std::make_unique<QLabel>()) { label()->setTextFormat(Qt::PlainText); }

// The cast holds because the constructor always passes a QLabel to Control; Button and PaintBox
// rely on the same rule.
QLabel* Label::label() const { return static_cast<QLabel*>(widget()); }

void Label::setText(const std::string& text) {
    label()->setText(QString::fromStdString(text));
    fitToText();
}

std::string Label::text() const { return label()->text().toStdString(); }

void Label::setAutoSize(bool autoSize) {
    autoSize_ = autoSize;
    fitToText();
}

void Label::setCentered(bool centered) {
    label()->setAlignment(centered ? Qt::AlignHCenter | Qt::AlignTop : Qt::AlignLeft | Qt::AlignTop);
}

void Label::setFont(const Font& font) {
    label()->setFont(scaledFont(form(), font));
    // A QFont carries no colour, so that goes into the palette. The font must be set before
    // fitToText measures with it.
    QPalette palette = label()->palette();
    palette.setColor(QPalette::WindowText, toQColor(font.color));
    label()->setPalette(palette);
    fitToText();
}

// A fixed box keeps its place and width, but is never lower than a line of
// its font: the designed heights fit fonts with less descent than ours, and
// would cut the descenders off.
void Label::fitToText() {
    const QFontMetrics metrics(label()->font());
    if (autoSize_) {
        place(left(), top(), metrics.horizontalAdvance(label()->text()), metrics.height());
    } else if (height() < metrics.height()) {
        // This only ever grows the box: with a line height of 15, a height of 13 becomes 15 and 20
        // stays. A smaller font later does not shrink it again.
        place(left(), top(), width(), metrics.height());
    }
}

// The panel is a child of the bar's widget, so Qt deletes it with that widget. No layout manages
// it; geometryChanged stretches it by hand.
StatusBar::StatusBar(Form& form) : Control(form, std::make_unique<QWidget>()), panel_(new QLabel(widget())) {
    panel_->setTextFormat(Qt::PlainText);
    panel_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
}

void StatusBar::setPanelText(const std::string& text) { panel_->setText(QString::fromStdString(text)); }

std::string StatusBar::panelText() const { return panel_->text().toStdString(); }

void StatusBar::geometryChanged() { panel_->setGeometry(0, 0, width(), height()); }

Button::Button(Form& form) : Control(form, std::make_unique<QPushButton>()) {
    // onClick is read at each click, so it can be set or replaced after construction, and an empty
    // one is skipped.
    QObject::connect(button(), &QPushButton::clicked, [this] { dispatchEvent(onClick); });
}

QPushButton* Button::button() const { return static_cast<QPushButton*>(widget()); }

void Button::setCaption(const std::string& caption) { button()->setText(QString::fromStdString(caption)); }

std::string Button::caption() const { return button()->text().toStdString(); }

void Button::click() { button()->click(); }

void Canvas::moveTo(int x, int y) {
    penX_ = x;
    penY_ = y;
}

void Canvas::lineTo(int x, int y) {
    surface_.drawLine(penX_, penY_, x, y, pen_);
    // The pen moves even when nothing was drawn. From (0, 0), lineTo(5, 0) paints x = 0 to 4, and
    // the next line starts with the pixel at 5.
    moveTo(x, y);
}

Color Canvas::pixel(int x, int y) const { return surface_.pixel(x, y); }

// surface_ is declared before canvas_, so the reference is bound before the canvas takes it. The
// image stays null until the first place, and lines drawn before then are dropped.
PaintBox::PaintBox(Form& form)
    : Control(form, std::make_unique<SurfaceWidget>(form)),
      surface_(static_cast<SurfaceWidget&>(*widget())),
      canvas_(surface_) {}

void PaintBox::clearSurface(Color background) { surface_.clear(background); }

// A paint box that moves or changes size is painted anew with its form.
void PaintBox::geometryChanged() {
    surface_.resizeSurface(QSize(width(), height()));
    form().invalidate();
}

Timer::Timer() : timer_(std::make_unique<QTimer>()) {
    QObject::connect(timer_.get(), &QTimer::timeout, [this] { dispatchEvent(onTimer); });
}

// Defined here because the header only declares QTimer, and unique_ptr needs the full type to
// delete it.
Timer::~Timer() = default;

void Timer::setInterval(int milliseconds) { timer_->setInterval(milliseconds); }

int Timer::interval() const { return timer_->interval(); }

void Timer::setEnabled(bool enabled) {
    if (enabled) {
        // Starting a timer that already runs begins its interval anew.
        timer_->start();
    } else {
        timer_->stop();
    }
}

bool Timer::enabled() const { return timer_->isActive(); }

}  // namespace kelpor
