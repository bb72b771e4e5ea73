// What the program says about itself: its name and version, and for a
// Reader build the version strings and icon it carries (see
// format/build_info.h). Read by "关于" and by --version.
#pragma once

#include <QIcon>
#include <QString>
#include <filesystem>

class QWidget;

namespace qz::app {

// Lines of "name: value", the program's own first.
QString aboutText(const std::filesystem::path& program);
// The icon a Reader build carries; null for the plain program.
QIcon buildIcon(const std::filesystem::path& program);
// The about box.
void showAbout(QWidget* parent, const std::filesystem::path& program);

}  // namespace qz::app
