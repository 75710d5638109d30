// The window layer: an application object and top-level forms on Qt Widgets.
//
// Forms carry the properties and events the windows of the program are
// written against. Their handlers are plain function objects that a window
// binds to its own member operations. Every event, the layer's own work for
// it included, runs contained: a step that runs out of memory just stops
// and the out-of-memory window is up, and any other error it raises is
// shown in a message box. Nothing reaches Qt's event loop, which cannot
// carry an exception.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QMargins>
#include <QSize>

class QApplication;
class QWidget;

namespace kelpor {

struct Color {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
    friend bool operator==(Color, Color) = default;
};

inline constexpr Color kBlack{0, 0, 0};
inline constexpr Color kRed{255, 0, 0};
inline constexpr Color kBlue{0, 0, 255};

// The system colours; they need the application object.
Color buttonFaceColor();
Color windowTextColor();

enum class BorderStyle { Sizeable, Single };
enum class Cursor { Default, HourGlass };

struct Font {
    std::string family;
    int pixelHeight;
    Color color;
};

using EventHandler = std::function<void()>;

// Handles the exception in flight, as contain() does; call it only from a
// catch block.
void containCurrentException() noexcept;

template <class Step>
void contain(Step&& step) noexcept {
    try {
        step();
    } catch (...) {
        containCurrentException();
    }
}

// Runs one event handler to completion and contains what it throws.
void dispatchEvent(const EventHandler& handler) noexcept;

using ErrorReporter = void (*)(const std::string& message);
// The default shows a message box; returns the previous reporter.
ErrorReporter setErrorReporter(ErrorReporter reporter);
void reportError(const std::string& message);

// What contain() does when memory runs out anywhere but in allocZeroed,
// which has raised the out-of-memory window itself. Returns the previous one.
using OutOfMemoryReporter = void (*)();
OutOfMemoryReporter setOutOfMemoryReporter(OutOfMemoryReporter reporter);

class Control;
class FormWindow;
class ClientArea;

class Form {
public:
    Form();
    virtual ~Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    // Design-time properties. Sizes and positions are in design pixels and
    // are scaled as setPixelsPerInch says; set that first.
    void setCaption(const std::string& caption);
    std::string caption() const;
    void setPixelsPerInch(int designPixelsPerInch, bool scaled);
    void setPosition(int left, int top);
    void setOuterSize(int width, int height);
    void setClientSize(int width, int height);
    void setBorder(BorderStyle border);
    void setFont(const Font& font);
    void setColor(Color color);
    Color color() const;
    // Docked controls are laid out in an area at least this large.
    void setScrollRange(int width, int height);

    void setCursor(Cursor cursor);
    Cursor cursor() const;

    // Makes the form visible and brings it to the front.
    void show();
    // Makes it visible, leaving the stacking order alone if it already is.
    void setVisible(bool visible);
    void hide();
    // As the window's own close control does.
    void close();
    bool visible() const;
    bool active() const;
    int clientWidth() const;
    int clientHeight() const;

    // The next turn of the event loop paints the form: its drawing surfaces
    // are cleared to the form's colour and onPaint runs.
    void invalidate();

    EventHandler onActivate;
    EventHandler onPaint;
    EventHandler onResize;
    EventHandler onDestroy;

    // For the components and the application object.
    int scaled(int designPixels) const;
    QWidget* clientArea() const;
    QWidget* window() const;
    void attach(Control& control);
    void detach(Control& control);
    void realign();

private:
    friend class FormWindow;
    friend class ClientArea;
    void shown();
    void activated();
    void exposed();
    void clientResized();
    void runPaint();
    void applySize();
    QMargins frameMargins() const;
    void frameMayHaveChanged();
    void clearSurfaces();

    std::unique_ptr<FormWindow> window_;
    QWidget* client_;
    std::vector<Control*> controls_;
    int designPixelsPerInch_ = 96;
    bool scaledToScreen_ = false;
    int designWidth_ = 0;
    int designHeight_ = 0;
    bool sizeIsOuter_ = true;
    // The frame an outer size was last made good with, and the window size
    // that gave; the frame arrives from the window manager after the first show.
    QMargins appliedFrame_;
    QSize appliedSize_;
    BorderStyle border_ = BorderStyle::Sizeable;
    int scrollWidth_ = 0;
    int scrollHeight_ = 0;
    Color color_;
    Cursor cursor_ = Cursor::Default;
    bool paintPosted_ = false;
    bool paintedSinceShow_ = false;
    bool activatedSinceShow_ = false;
};

// The mouse pointer over `form` has the busy shape while this lives.
class BusyCursor {
public:
    explicit BusyCursor(Form& form);
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    Form& form_;
};

class Application {
public:
    Application(int& argc, char** argv);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The first form created is the main form; closing it ends run().
    template <class F>
    void createForm(F*& instance) {
        instance = new F;
        adopt(std::unique_ptr<Form>(instance));
    }
    const std::vector<std::unique_ptr<Form>>& forms() const { return forms_; }
    Form* mainForm() const;

    void showMainForm();
    // Shows the main form, then takes `started` as an event, so that the
    // windows it shows come in front of the main form; then runs the event
    // loop until the main form is closed.
    void run(const EventHandler& started = {});
    // Handles the events that are waiting, then returns.
    static void processMessages();
    // Runs every form's onDestroy, then destroys the forms.
    void destroyForms();

private:
    void adopt(std::unique_ptr<Form> form);

    std::unique_ptr<QApplication> qt_;
    std::vector<std::unique_ptr<Form>> forms_;
};

}  // namespace kelpor
