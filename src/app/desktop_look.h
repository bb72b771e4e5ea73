// What the program takes from the desktop: Qt's own texts (standard
// buttons, file dialogs) in Chinese from Debian's Qt translations, an
// icon theme for the tree when the desktop names none, and the installed
// Chinese fonts in place of the Windows ones Books name.
#pragma once

class QCoreApplication;

namespace qz::app {

void useDesktopLook(QCoreApplication& app);

}  // namespace qz::app
