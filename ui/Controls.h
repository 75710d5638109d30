// Components that sit on a form: labels, a status bar, a push button, a
// paint box with its canvas, and a timer.
#pragma once

#include <memory>
#include <string>

#include "ui/Forms.h"

class QLabel;
class QPushButton;
class QTimer;
class QWidget;

namespace kelpor {

enum class Align { None, Bottom, Client };

// A component with a place on its form. Positions and sizes given to
// setBounds are design pixels; the getters answer in screen pixels.
class Control {
public:
    Control(Form& form, std::unique_ptr<QWidget> widget);
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    void setBounds(int left, int top, int width, int height);
    void setAlign(Align align);
    Align align() const { return align_; }
    int left() const;
    int top() const;
    int width() const;
    int height() const;

    // Called by the form when it lays out docked controls and when it paints.
    void place(int left, int top, int width, int height);
    virtual void clearSurface(Color) {}

protected:
    Form& form() const { return form_; }
    QWidget* widget() const { return widget_.get(); }
    virtual void geometryChanged() {}

private:
    Form& form_;
    std::unique_ptr<QWidget> widget_;
    Align align_ = Align::None;
};

class Label : public Control {
public:
    explicit Label(Form& form);

    void setText(const std::string& text);
    std::string text() const;
    // An auto-sized label takes the size of its text; a fixed one keeps its
    // box, made as high as a line of its font where it is lower.
    void setAutoSize(bool autoSize);
    void setCentered(bool centered);
    void setFont(const Font& font);

private:
    QLabel* label() const;
    void fitToText();

    bool autoSize_ = true;
};

class StatusBar : public Control {
public:
    explicit StatusBar(Form& form);

    // The one text panel, spanning the bar's width.
    void setPanelText(const std::string& text);
    std::string panelText() const;

private:
    void geometryChanged() override;

    QLabel* panel_;
};

class Button : public Control {
public:
    explicit Button(Form& form);

    void setCaption(const std::string& caption);
    std::string caption() const;
    // Presses the button as the user would.
    void click();

    EventHandler onClick;

private:
    QPushButton* button() const;
};

class SurfaceWidget;

// Drawing goes straight onto the surface the window shows. Nothing is kept
// for later: the next paint of the form clears the surface, and drawing
// while the window is hidden is lost.
class Canvas {
public:
    explicit Canvas(SurfaceWidget& surface) : surface_(surface) {}

    void setPenColor(Color color) { pen_ = color; }
    void moveTo(int x, int y);
    void lineTo(int x, int y);
    // What the window shows at (x, y), which must lie on the surface.
    Color pixel(int x, int y) const;

private:
    SurfaceWidget& surface_;
    Color pen_ = kBlack;
    int penX_ = 0;
    int penY_ = 0;
};

class PaintBox : public Control {
public:
    explicit PaintBox(Form& form);

    Canvas& canvas() { return canvas_; }
    void clearSurface(Color background) override;

private:
    void geometryChanged() override;

    SurfaceWidget& surface_;
    Canvas canvas_;
};

class Timer {
public:
    Timer();
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void setInterval(int milliseconds);
    int interval() const;
    void setEnabled(bool enabled);
    bool enabled() const;

    EventHandler onTimer;

private:
    std::unique_ptr<QTimer> timer_;
};

}  // namespace kelpor
