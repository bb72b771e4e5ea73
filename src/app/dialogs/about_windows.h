// The Book's about box (the author's about information of the Book
// settings) and the about lines window (free lines of the software
// settings, or of the Book read in browse mode).
#pragma once

#include <QWidget>

#include <filesystem>

namespace qz::app {

// At most this many lines are shown.
inline constexpr int kAboutLinesShown = 96;

// Both open at once, non-modal, and close with their window; their widget.
// The about box reads the Book settings files in `sessionFolder` (taken
// out of the Book already, OpenBook::takeBookSettings).
QWidget* showBookAboutBox(QWidget* parent, const std::filesystem::path& sessionFolder);
QWidget* showAboutLinesWindow(QWidget* parent, const std::filesystem::path& aboutLines);

}  // namespace qz::app
