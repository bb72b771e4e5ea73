// What a Book published for reading leaves of the window besides the
// author's commands: the menus, toolbar icons and panels its author chose
// to hide in the Book settings. A Book open for editing shows them all.
#pragma once

#include <QMainWindow>

#include "format/book_header.h"
#include "format/settings_block.h"

namespace qz::app {

// Shows the Book's tip at the bottom of the window; marks the menus and icons `block` hides (in
// reading mode) so that applyReadingMode leaves them out, and hides the toolbar when the Book asks
// for none.
void applyAuthorsChoices(QMainWindow& window, const store::SettingsBlock& block, bool reading);

}  // namespace qz::app
