#include "ui/Menus.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace kelpor {

// A separator's caption is ours alone: some styles would draw it as text.
MenuItem::MenuItem(const std::string& caption) : action_(std::make_unique<QAction>()), caption_(caption) {
    if (caption == "-") {
        action_->setSeparator(true);
    } else {
        action_->setText(QString::fromStdString(caption));
    }
    QObject::connect(action_.get(), &QAction::triggered, [this] { contain([this] { chosen(); }); });
}

MenuItem::~MenuItem() = default;

void MenuItem::add(MenuItem& entry) {
    if (!menu_) {
        menu_ = std::make_unique<QMenu>();
        action_->setMenu(menu_.get());
    }
    menu_->addAction(entry.action());
}

const std::string& MenuItem::caption() const { return caption_; }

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
    if (onClick) onClick();
}

MainMenu::MainMenu(Form& form) : bar_(static_cast<QMainWindow*>(form.window())->menuBar()) {}

void MainMenu::add(MenuItem& menu) { bar_->addAction(menu.action()); }

}  // namespace kelpor
