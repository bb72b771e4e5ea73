#include "app/desktop_look.h"

#include <QCoreApplication>
#include <QDir>
#include <QIcon>
#include <QLibraryInfo>
#include <QTranslator>

namespace qz::app {

void useDesktopLook(QCoreApplication& app) {
    auto* qt = new QTranslator(&app);
    if (qt->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                 QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    // Outside a desktop session (or under one that sets no theme) Qt looks
    // in "hicolor" only, which has none of the tree's icons.
    const QString theme = QIcon::themeName();
    if ((theme.isEmpty() || theme == QStringLiteral("hicolor")) &&
        QDir(QStringLiteral("/usr/share/icons/Adwaita")).exists())
        QIcon::setThemeName(QStringLiteral("Adwaita"));
}

}  // namespace qz::app
