// Menu bars and menu entries. An entry with entries of its own is a menu;
// the caption "-" makes a separator line. An ampersand marks the letter
// that selects the entry from the keyboard.
#pragma once

#include <memory>
#include <string>

#include "ui/Forms.h"

class QAction;
class QMenu;
class QMenuBar;

namespace kelpor {

class MenuItem {
public:
    explicit MenuItem(const std::string& caption);
    ~MenuItem();
    MenuItem(const MenuItem&) = delete;
    MenuItem& operator=(const MenuItem&) = delete;

    void add(MenuItem& entry);

    const std::string& caption() const;
    void setEnabled(bool enabled);
    bool enabled() const;
    // A check mark beside the entry. Choosing the entry does not toggle it:
    // the click handler decides.
    void setChecked(bool checked);
    bool checked() const { return checked_; }

    // Chooses the entry as the user would; a disabled entry does nothing.
    void click();

    EventHandler onClick;

    QAction* action() const { return action_.get(); }

private:
    void chosen();

    std::unique_ptr<QAction> action_;
    std::unique_ptr<QMenu> menu_;
    std::string caption_;
    bool checked_ = false;
};

// The form's menu bar.
class MainMenu {
public:
    explicit MainMenu(Form& form);

    void add(MenuItem& menu);

private:
    QMenuBar* bar_;
};

}  // namespace kelpor
