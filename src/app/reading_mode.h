// What a Book open for reading leaves of the window: the author's commands
// (those that change the Book) are hidden, a top-level menu is shown only
// while it has something usable in it, and a key that would reach an
// author's command says why nothing happens.
#pragma once

#include <QAction>
#include <QMenuBar>

namespace qz::app {

// Said when a key asks for an author's command in reading mode.
inline constexpr const char* kReadingModeRefusal = "文书为浏览模式打开，不可编辑!";

// Set on an action the open Book's author hid from its readers (true) or
// no longer hides (false); such an action is left out like an author's
// command.
inline constexpr const char* kHiddenByBook = "qzHiddenByBook";

// `action` changes the Book: hidden while it is open for reading.
QAction* markAuthorOnly(QAction* action);

// Shows or hides the author's commands among `window`'s children, then
// hides the top-level menus of `bar` with nothing usable in them (no
// visible, enabled item) and shows the others.
void applyReadingMode(QWidget& window, QMenuBar& bar, bool reading);

}  // namespace qz::app
