#include "app/desktop_look.h"

#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <QIcon>
#include <QLibraryInfo>
#include <QTranslator>

namespace qz::app {

namespace {

// Books name the fonts of Chinese Windows. Without a substitute Qt takes
// a Latin font and looks up a fallback glyph by glyph, which looks wrong
// and makes laying out Chinese text several times slower.
void useChineseFontSubstitutes() {
    const QStringList serif = {
        QStringLiteral("Noto Serif CJK SC"), QStringLiteral("AR PL UMing CN"),
        QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("WenQuanYi Micro Hei"),
        QStringLiteral("Noto Sans CJK SC"),  QStringLiteral("Droid Sans Fallback")};
    const QStringList sans = {
        QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei"),
        QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("Droid Sans Fallback")};
    QStringList kai = {QStringLiteral("AR PL UKai CN"), QStringLiteral("AR PL KaitiM GB")};
    kai += serif;
    const struct {
        const char* windows;
        const QStringList& substitutes;
    } table[] = {
        {"宋体", serif},
        {"新宋体", serif},
        {"SimSun", serif},
        {"NSimSun", serif},
        {"仿宋", serif},
        {"仿宋_GB2312", serif},
        {"FangSong", serif},
        {"黑体", sans},
        {"SimHei", sans},
        {"微软雅黑", sans},
        {"Microsoft YaHei", sans},
        {"幼圆", sans},
        {"楷体", kai},
        {"楷体_GB2312", kai},
        {"KaiTi", kai},
    };
    for (const auto& row : table)
        QFont::insertSubstitutions(QString::fromUtf8(row.windows), row.substitutes);
}

}  // namespace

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
    useChineseFontSubstitutes();
}

}  // namespace qz::app
