// What the program takes from the desktop: Qt's own texts (standard
// buttons, file dialogs) in Chinese from Debian's Qt translations, and an
// icon theme for the tree when the desktop names none.
#pragma once

class QCoreApplication;

namespace qz::app {

void useDesktopLook(QCoreApplication& app);

}  // namespace qz::app
