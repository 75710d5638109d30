#include "ui/Menus.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace kelpor {

MenuItem::MenuItem(const std::string& caption) : action_(std::make_unique<QAction>(QString::fromStdString(caption))) {
    action_->setSeparator(caption == "-");
    QObject::connect(action_.get(), &QAction::triggered, [this] { chosen(); });
}

MenuItem::~MenuItem() = default;

void MenuItem::add(MenuItem& entry) {
    if (!menu_) {
        menu_ = std::make_unique<QMenu>();
        action_->setMenu(menu_.get());
    }
    menu_->addAction(entry.action());
}

std::string MenuItem::caption() const { return action_->isSeparator() ? "-" : action_->text().toStdString(); }

void MenuItem::setEnabled(bool enabled) { action_->setEnabled(enabled); }

bool MenuItem::enabled() const { return action_->isEnabled(); }

void MenuItem::setChecked(bool checked) {
    checked_ = checked;
    action_->setCheckable(checked);
    action_->setChecked(checked);
}

void MenuItem::click() { action_->trigger(); }

// Qt has toggled a checked entry by now; put the mark back as it was.
void MenuItem::chosen() {
    action_->setChecked(checked_);
    dispatchEvent(onClick);
}

MainMenu::MainMenu(Form& form) : bar_(static_cast<QMainWindow*>(form.window())->menuBar()) {}

void MainMenu::add(MenuItem& menu) { bar_->addAction(menu.action()); }

}  // namespace kelpor
