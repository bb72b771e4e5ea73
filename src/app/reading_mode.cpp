/*
 * Hides the author's commands while reading and any actions the Book hides, then shows each
 * top-level menu only while something in it, or in a submenu of it, can be used.
 */
#include "app/reading_mode.h"

#include <QMenu>

namespace qz::app {

namespace {

constexpr const char* kAuthorOnly = "qzAuthorOnly";

// A submenu item counts only if its own menu is usable, checked recursively.
bool usable(const QMenu& menu) {
    for (const QAction* a : menu.actions()) {
        if (a->isSeparator() || !a->isVisible() || !a->isEnabled()) continue;
        if (!a->menu() || usable(*a->menu())) return true;
    }
    return false;
}

}  // namespace

QAction* markAuthorOnly(QAction* action) {
    action->setProperty(kAuthorOnly, true);
    return action;
}

void applyReadingMode(QWidget& window, QMenuBar& bar, bool reading) {
    for (QAction* a : window.findChildren<QAction*>()) {
        const QVariant byBook = a->property(kHiddenByBook);
        // Actions with neither mark keep their visibility. Marked actions are hidden when they are
        // the author's and reading is on, or when the Book hides them.
        if (a->property(kAuthorOnly).toBool() || byBook.isValid())
            a->setVisible(!(reading && a->property(kAuthorOnly).toBool()) && !byBook.toBool());
    }
    // A menu left empty (or made before its feature) is not offered.
    for (QAction* top : bar.actions())
        if (top->menu())
            top->setVisible(usable(*top->menu()) && !top->property(kHiddenByBook).toBool());
}

}  // namespace qz::app
