// The opening and closing screens of a Book read in browse mode: a
// picture, an animated GIF, a text or a web page in a borderless window
// centred on the screen.
#pragma once

#include <QWidget>

#include <filesystem>

#include "book/screen_files.h"

namespace qz::app {

struct ScreenTimes {
    int clickableAfter = 1;     // seconds before a click closes the opening screen
    int closeAfter = 4;         // seconds until it closes by itself (closing: its time)
    int width = 0, height = 0;  // 0: the picture's own size
};

// Shows `file` (deleted with the window unless `preview`); the window
// closes by its timers, by a click once accepted (opening screen) or by a
// link whose address holds "进入" or "enter".
QWidget* showScreen(QWidget* parent, store::Screen which, const std::filesystem::path& file,
                    ScreenTimes times, bool preview);

// The closing screen's time: 1..59 seconds as set, else 3.
int closingSeconds(int stored);

}  // namespace qz::app
