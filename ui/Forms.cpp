#include "ui/Forms.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPalette>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "graph/Storage.h"
#include "ui/Controls.h"

namespace kelpor {
namespace {

QColor toQColor(Color color) { return QColor(color.red, color.green, color.blue); }

Color fromQColor(const QColor& color) {
    return Color{static_cast<std::uint8_t>(color.red()), static_cast<std::uint8_t>(color.green()),
                 static_cast<std::uint8_t>(color.blue())};
}

int screenPixelsPerInch() { return qRound(QGuiApplication::primaryScreen()->logicalDotsPerInch()); }

// Rounded like the platform's own scaling of forms.
int mulDiv(int value, int numerator, int denominator) {
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

void showErrorBox(const std::string& message) {
    QMessageBox::critical(nullptr, QCoreApplication::applicationName(), QString::fromStdString(message));
}

void noOutOfMemoryWindow() {}

ErrorReporter errorReporter = showErrorBox;
OutOfMemoryReporter outOfMemoryReporter = noOutOfMemoryWindow;

void reportOutOfMemory() noexcept {
    try {
        outOfMemoryReporter();
    } catch (...) {
        // Not even the window could be had; the step has stopped all the same.
    }
}

// The message box needs memory too: without it, the out-of-memory window.
void reportContained(const char* message) noexcept {
    try {
        errorReporter(message);
    } catch (const std::bad_alloc&) {
        reportOutOfMemory();
    } catch (...) {
    }
}

}  // namespace

Color buttonFaceColor() { return fromQColor(QApplication::palette().color(QPalette::Button)); }
Color windowTextColor() { return fromQColor(QApplication::palette().color(QPalette::WindowText)); }

ErrorReporter setErrorReporter(ErrorReporter reporter) {
    ErrorReporter previous = errorReporter;
    errorReporter = reporter != nullptr ? reporter : showErrorBox;
    return previous;
}

void reportError(const std::string& message) { errorReporter(message); }

OutOfMemoryReporter setOutOfMemoryReporter(OutOfMemoryReporter reporter) {
    OutOfMemoryReporter previous = outOfMemoryReporter;
    outOfMemoryReporter = reporter != nullptr ? reporter : noOutOfMemoryWindow;
    return previous;
}

void containCurrentException() noexcept {
    try {
        throw;
    } catch (const OutOfMemory&) {
        // allocZeroed has raised the out-of-memory window; the step just stops.
    } catch (const std::bad_alloc&) {
        reportOutOfMemory();
    } catch (const std::exception& error) {
        reportContained(error.what());
    } catch (...) {
        reportContained("unknown error");
    }
}

void dispatchEvent(const EventHandler& handler) noexcept {
    if (handler) contain(handler);
}

// The Qt window behind a form: it turns Qt's events into the form's.
class FormWindow final : public QMainWindow {
public:
    explicit FormWindow(Form& form) : form_(form) {}

    std::function<void()> closed;

protected:
    void showEvent(QShowEvent* event) override {
        QMainWindow::showEvent(event);
        contain([this] {
            watchExposure();
            form_.shown();
        });
    }
    void changeEvent(QEvent* event) override {
        QMainWindow::changeEvent(event);
        if (event->type() == QEvent::ActivationChange && isActiveWindow()) contain([this] { form_.activated(); });
    }
    void closeEvent(QCloseEvent* event) override {
        QMainWindow::closeEvent(event);
        if (closed) contain(closed);
    }
    // A window manager reports its frame by moving the window into it.
    void moveEvent(QMoveEvent* event) override {
        QMainWindow::moveEvent(event);
        contain([this] { form_.frameMayHaveChanged(); });
    }
    void resizeEvent(QResizeEvent* event) override {
        QMainWindow::resizeEvent(event);
        contain([this] { form_.frameMayHaveChanged(); });
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && windowHandle()->isExposed()) contain([this] { form_.exposed(); });
        return QMainWindow::eventFilter(watched, event);
    }

private:
    // Uncovered parts of a window come back through a paint of the form.
    void watchExposure() {
        if (watching_ || windowHandle() == nullptr) return;
        windowHandle()->installEventFilter(this);
        watching_ = true;
    }

    Form& form_;
    bool watching_ = false;
};

// The client area below the menu bar; its size changes are the form's.
class ClientArea final : public QWidget {
public:
    explicit ClientArea(Form& form) : form_(form) {}

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    Form& form_;
};

void ClientArea::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    contain([this] { form_.clientResized(); });
}

Form::Form() : window_(std::make_unique<FormWindow>(*this)), client_(new ClientArea(*this)) {
    window_->setCentralWidget(client_);
    setColor(buttonFaceColor());
}

// The window may still report events while it goes; the handlers belong to
// a derived window that is gone by now.
Form::~Form() {
    onActivate = nullptr;
    onPaint = nullptr;
    onResize = nullptr;
    onDestroy = nullptr;
    window_->hide();
}

void Form::setCaption(const std::string& caption) { window_->setWindowTitle(QString::fromStdString(caption)); }

std::string Form::caption() const { return window_->windowTitle().toStdString(); }

void Form::setPixelsPerInch(int designPixelsPerInch, bool scaled) {
    designPixelsPerInch_ = designPixelsPerInch;
    scaledToScreen_ = scaled;
}

int Form::scaled(int designPixels) const {
    if (!scaledToScreen_) return designPixels;
    return mulDiv(designPixels, screenPixelsPerInch(), designPixelsPerInch_);
}

void Form::setPosition(int left, int top) { window_->move(left, top); }

void Form::setOuterSize(int width, int height) {
    designWidth_ = width;
    designHeight_ = height;
    sizeIsOuter_ = true;
    applySize();
}

void Form::setClientSize(int width, int height) {
    designWidth_ = width;
    designHeight_ = height;
    sizeIsOuter_ = false;
    applySize();
}

void Form::setBorder(BorderStyle border) {
    border_ = border;
    applySize();
}

// The frame counts towards an outer size as far as the window system has
// reported it; a client size adds the menu bar, which Qt puts inside.
void Form::applySize() {
    int width = scaled(designWidth_);
    int height = scaled(designHeight_);
    const QMargins frame = frameMargins();
    if (sizeIsOuter_) {
        width -= frame.left() + frame.right();
        height -= frame.top() + frame.bottom();
    } else if (window_->menuWidget() != nullptr) {
        height += window_->menuWidget()->sizeHint().height();
    }
    appliedFrame_ = frame;
    appliedSize_ = QSize(width, height);
    if (border_ == BorderStyle::Single) {
        window_->setFixedSize(width, height);
    } else {
        window_->setMinimumSize(0, 0);
        window_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        window_->resize(width, height);
    }
}

QMargins Form::frameMargins() const {
    return window_->windowHandle() != nullptr ? window_->windowHandle()->frameMargins() : QMargins();
}

// An outer size is made good again once the frame is known, unless the
// window has been resized since it was set. A window that is not mapped
// reports no frame, which says nothing about the next one.
void Form::frameMayHaveChanged() {
    const QMargins frame = frameMargins();
    if (!sizeIsOuter_ || frame.isNull() || frame == appliedFrame_ || window_->size() != appliedSize_) return;
    applySize();
}

void Form::setFont(const Font& font) {
    QFont qfont(QString::fromStdString(font.family));
    qfont.setPixelSize(scaled(font.pixelHeight));
    // The client area's components take it; the menu bar keeps the system's.
    client_->setFont(qfont);
    QPalette palette = client_->palette();
    palette.setColor(QPalette::WindowText, toQColor(font.color));
    client_->setPalette(palette);
}

void Form::setColor(Color color) {
    color_ = color;
    QPalette palette = window_->palette();
    palette.setColor(QPalette::Window, toQColor(color));
    window_->setPalette(palette);
    client_->setAutoFillBackground(true);
}

Color Form::color() const { return color_; }

void Form::setScrollRange(int width, int height) {
    scrollWidth_ = width;
    scrollHeight_ = height;
    realign();
}

void Form::setCursor(Cursor cursor) {
    cursor_ = cursor;
    if (cursor == Cursor::HourGlass) {
        window_->setCursor(Qt::WaitCursor);
    } else {
        window_->unsetCursor();
    }
}

Cursor Form::cursor() const { return cursor_; }

void Form::show() {
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void Form::setVisible(bool visible) {
    if (visible == window_->isVisible()) return;
    if (visible) {
        show();
    } else {
        hide();
    }
}

void Form::hide() { window_->hide(); }

void Form::close() { window_->close(); }

bool Form::visible() const { return window_->isVisible(); }

bool Form::active() const { return window_->isActiveWindow(); }

int Form::clientWidth() const { return client_->width(); }
int Form::clientHeight() const { return client_->height(); }

void Form::invalidate() {
    if (paintPosted_) return;
    paintPosted_ = true;
    QMetaObject::invokeMethod(window_.get(), [this] { contain([this] { runPaint(); }); }, Qt::QueuedConnection);
}

QWidget* Form::clientArea() const { return client_; }
QWidget* Form::window() const { return window_.get(); }

void Form::attach(Control& control) { controls_.push_back(&control); }

void Form::detach(Control& control) { std::erase(controls_, &control); }

// Bottom-docked controls first, from the bottom up, then the one that fills
// what is left. The area is never smaller than the scroll range.
void Form::realign() {
    const int width = std::max(scrollWidth_, client_->width());
    int bottom = std::max(scrollHeight_, client_->height());
    for (Control* control : controls_) {
        if (control->align() != Align::Bottom) continue;
        bottom -= control->height();
        control->place(0, bottom, width, control->height());
    }
    for (Control* control : controls_) {
        if (control->align() == Align::Client) control->place(0, 0, width, bottom);
    }
}

void Form::shown() {
    frameMayHaveChanged();
    paintedSinceShow_ = false;
    activatedSinceShow_ = false;
    invalidate();
}

// Qt may paint a newly shown window before it reports it active; the form
// is painted again then, so the activation handler's work shows.
void Form::activated() {
    const bool firstSinceShow = !activatedSinceShow_;
    activatedSinceShow_ = true;
    dispatchEvent(onActivate);
    if (firstSinceShow && paintedSinceShow_) invalidate();
}

void Form::exposed() { invalidate(); }

void Form::clientResized() {
    realign();
    dispatchEvent(onResize);
    invalidate();
}

void Form::runPaint() {
    paintPosted_ = false;
    if (!window_->isVisible()) return;
    paintedSinceShow_ = true;
    clearSurfaces();
    dispatchEvent(onPaint);
}

void Form::clearSurfaces() {
    for (Control* control : controls_) control->clearSurface(color_);
}

BusyCursor::BusyCursor(Form& form) : form_(form) { form_.setCursor(Cursor::HourGlass); }

BusyCursor::~BusyCursor() { form_.setCursor(Cursor::Default); }

namespace {

// Qt's messages while it starts, held back: when it cannot start, one line
// of ours says why instead.
struct StartMessage {
    QtMsgType type;
    QString text;
};
std::vector<StartMessage> startMessages;

std::string displayProblem() {
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty() && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) return "no display: DISPLAY is not set";
    if (display.isEmpty()) return "cannot open the display";
    return "cannot open the display " + display.toStdString();
}

void holdStartMessage(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type != QtFatalMsg) {
        startMessages.push_back({type, text});
        return;
    }
    std::fprintf(stderr, "kelpor: %s\n", displayProblem().c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

void replayStartMessages(QtMessageHandler handler) {
    for (const StartMessage& message : startMessages) handler(message.type, QMessageLogContext(), message.text);
    startMessages.clear();
}

// Only the forms that are meant to scale with the screen do, by their own
// pixels per inch: Qt's scaling would come on top of it, and would draw
// one-pixel lines across fractions of device pixels.
std::unique_ptr<QApplication> startQt(int& argc, char** argv) {
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    const QtMessageHandler previous = qInstallMessageHandler(holdStartMessage);
    auto qt = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(previous);
    if (previous != nullptr) replayStartMessages(previous);
    return qt;
}

}  // namespace

Application::Application(int& argc, char** argv) : qt_(startQt(argc, argv)) {
    QCoreApplication::setApplicationName("Kelpor");
    QGuiApplication::setDesktopFileName("kelpor");
    // Closing the main form ends the program, whatever else is open.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // A Windows face that Linux lacks; the fallback would be far wider and
    // overflow the labels' boxes.
    QFont::insertSubstitutions("MS Sans Serif", {"Microsoft Sans Serif", "Liberation Sans", "Nimbus Sans", "Arial"});
}

Application::~Application() { destroyForms(); }

void Application::adopt(std::unique_ptr<Form> form) { forms_.push_back(std::move(form)); }

Form* Application::mainForm() const { return forms_.empty() ? nullptr : forms_.front().get(); }

void Application::showMainForm() {
    Form* main = mainForm();
    if (main != nullptr) main->show();
}

void Application::run(const EventHandler& started) {
    Form* main = mainForm();
    if (main != nullptr) static_cast<FormWindow*>(main->window())->closed = [] { QCoreApplication::quit(); };
    showMainForm();
    dispatchEvent(started);
    QApplication::exec();
    destroyForms();
}

void Application::processMessages() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

void Application::destroyForms() {
    for (const auto& form : forms_) dispatchEvent(form->onDestroy);
    forms_.clear();
}

}  // namespace kelpor
