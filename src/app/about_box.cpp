/*
 * Builds the about text and icon from the running program's build information and shows them in a
 * message box. aboutText starts with the name and the format's current version, then adds a
 * labelled line for each build-info string present; buildIcon decodes the carried icon bytes as
 * ICO. Both read the program file again on each call, and showAbout calls both.
 */
#include "app/about_box.h"

#include <QImage>
#include <QMessageBox>
#include <QPixmap>

#include "app/gbk_text.h"
#include "format/book_format.h"
#include "format/build_info.h"

namespace qz::app {

QString aboutText(const std::filesystem::path& program) {
    QString out = QStringLiteral("qzdoc %1\n")
                      .arg(QString::fromUtf8(store::format::kCurrentVersion.data(),
                                             qsizetype(store::format::kCurrentVersion.size())));
    auto info = store::readBuildInfo(program);
    // A program without build information reports only its version line.
    if (!info) return out;
    struct Label {
        const char* key;
        const char* caption;
    };
    static constexpr Label labels[] = {
        {"ProductName", "产品名称"},    {"FileDescription", "文件说明"},
        {"ProductVersion", "产品版本"}, {"CompanyName", "公司"},
        {"LegalCopyright", "版权"},     {"LegalTrademarks", "合法商标"},
        {"InternalName", "内部名称"},   {"OriginalFilename", "原始文件名"},
        {"Comments", "备注"},
    };
    for (const auto& l : labels) {
        const std::string v = info->value(l.key);
        // Empty values are skipped, so a build lists only the strings it carries; values are GBK
        // and are converted for display.
        if (!v.empty()) out += QString::fromUtf8(l.caption) + ": " + fromGbk(v) + "\n";
    }
    if (const std::string v = info->value(store::kFixedVersionKey); !v.empty()) {
        const auto f = store::fixedFileVersion(v);
        // The fixed version's four numbers are printed dotted, e.g. 1.2.0.5.
        out += QStringLiteral("文件版本: %1.%2.%3.%4\n").arg(f[0]).arg(f[1]).arg(f[2]).arg(f[3]);
    }
    return out;
}

QIcon buildIcon(const std::filesystem::path& program) {
    auto info = store::readBuildInfo(program);
    if (!info || info->icon.empty()) return {};
    const QByteArray bytes(reinterpret_cast<const char*>(info->icon.data()),
                           static_cast<qsizetype>(info->icon.size()));
    const QImage image = QImage::fromData(bytes, "ICO");
    // Bytes that Qt cannot decode as ICO give a null icon, which showAbout treats as having no
    // icon.
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

void showAbout(QWidget* parent, const std::filesystem::path& program) {
    QMessageBox box(parent);
    box.setWindowTitle(QStringLiteral("关于"));
    box.setText(aboutText(program).trimmed());
    if (const QIcon icon = buildIcon(program); !icon.isNull())
        box.setIconPixmap(icon.pixmap(48, 48));
    box.exec();
}

}  // namespace qz::app
