#include "app/dialogs/about_windows.h"

#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "app/gbk_text.h"
#include "app/rtf_bridge.h"
#include "book/book_settings_files.h"
#include "pages/rtf/rtf_reader.h"
#include "platform/program_launcher.h"
#include "text/atomic_file.h"
#include "text/ini_file.h"
#include "text/line_list.h"

namespace qz::app {
namespace fs = std::filesystem;

namespace {

// A line with an address: blue, and opened in the browser when clicked
// (never followed inside the program).
QLabel* linkLabel(const QString& text, const QString& address, QWidget* parent) {
    auto* label = new QLabel(parent);
    // Both parts are HTML-escaped, so "<" or "&" in a Book's values show as written instead of
    // being taken as markup.
    label->setText(QStringLiteral("<a style=\"color:blue\" href=\"%1\">%2</a>")
                       .arg(address.toHtmlEscaped(), text.toHtmlEscaped()));
    label->setTextFormat(Qt::RichText);
    // The label is the connection's context, so the connection ends when the label is deleted with
    // its window.
    QObject::connect(label, &QLabel::linkActivated, label,
                     [](const QString& link) { platform::openOtherAddress(link.toStdString()); });
    return label;
}

QDialog* window(QWidget* parent, const QString& caption) {
    auto* w = new QDialog(parent);
    // Closing the window deletes it, so the pointer the show functions return must not be used
    // after the user closes it.
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setWindowTitle(caption);
    return w;
}

}  // namespace

QWidget* showBookAboutBox(QWidget* parent, const fs::path& sessionFolder) {
    const fs::path ini = store::bookSettingsFile(sessionFolder);
    // Every value is read from section "wsabout", with an empty default, and decoded from GBK.
    auto value = [&](const char* key) {
        return fromGbk(text::iniReadString(ini, "wsabout", key, ""));
    };
    auto* box = window(parent, QStringLiteral("关于"));
    box->setObjectName(QStringLiteral("bookAbout"));
    auto* layout = new QVBoxLayout(box);
    // The banner picture fills the top; without one, the book name does.
    auto* banner = new QLabel(box);
    banner->setObjectName(QStringLiteral("aboutBanner"));
    QPixmap bannerPicture;
    if (auto file = store::aboutPicture(sessionFolder, "aboutpic1"))
        bannerPicture.load(QString::fromStdString(file->string()));
    if (!bannerPicture.isNull()) {
        // Any picture size is stretched to exactly 450×80, since the aspect ratio is ignored.
        banner->setPixmap(
            bannerPicture.scaled(450, 80, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    } else {
        banner->setText(value("bookname"));
        banner->setStyleSheet(QStringLiteral("font-size: 16pt; font-weight: bold;"));
    }
    layout->addWidget(banner);
    auto* middle = new QHBoxLayout;
    QPixmap logoPicture;
    if (auto file = store::aboutPicture(sessionFolder, "aboutpic2"))
        logoPicture.load(QString::fromStdString(file->string()));
    if (!logoPicture.isNull()) {
        auto* logo = new QLabel(box);
        logo->setObjectName(QStringLiteral("aboutLogo"));
        logo->setPixmap(
            logoPicture.scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        middle->addWidget(logo, 0, Qt::AlignTop);
    }
    auto* form = new QFormLayout;
    middle->addLayout(form);
    form->addRow(QStringLiteral("书名:"), new QLabel(value("bookname"), box));
    form->addRow(QStringLiteral("作者:"), new QLabel(value("markname"), box));
    form->addRow(QStringLiteral("联系:"), new QLabel(value("telqq"), box));
    QString web = value("web");
    const QString address = web.startsWith(QStringLiteral("http"), Qt::CaseInsensitive)
                                ? web
                                : QStringLiteral("http://") + web;
    form->addRow(QStringLiteral("主站："),
                 web.isEmpty() ? new QLabel(box) : linkLabel(web, address, box));
    layout->addLayout(middle);
    layout->addWidget(new QLabel(value("copyright"), box));
    if (auto memo =
            text::readWholeFile(store::aboutFolder(sessionFolder) / "memotxt.rtf", 4 << 20)) {
        auto* other = new QTextBrowser(box);
        toTextDocument(pages::rtf::readRtf(*memo), *other->document());
        layout->addWidget(other);
    }
    box->show();
    return box;
}

QWidget* showAboutLinesWindow(QWidget* parent, const fs::path& aboutLines) {
    auto* w = window(parent, QStringLiteral("软件信息"));
    w->setObjectName(QStringLiteral("aboutLines"));
    auto* layout = new QVBoxLayout(w);
    layout->setSpacing(6);
    int shown = 0;
    // A missing or unreadable file gives an empty text, so no line is shown and the hint below
    // appears.
    const std::string all = text::readWholeFile(aboutLines, 1 << 20).value_or("");
    text::forEachLine(all, [&](std::string_view line) {
        // Only non-blank lines count toward kAboutLinesShown. Once the limit is reached, every
        // later line is skipped, blank ones included.
        if (shown >= kAboutLinesShown) return;
        const QString text = fromGbk(line);
        // A blank line adds 4 pixels of space and is not counted.
        if (text.trimmed().isEmpty()) {
            layout->addSpacing(4);
            return;
        }
        const int at = text.indexOf(QStringLiteral("http://"), 0, Qt::CaseInsensitive);
        layout->addWidget(at >= 0 ? linkLabel(text, text.mid(at).section(QLatin1Char(' '), 0, 0), w)
                                  : new QLabel(text, w));
        ++shown;
    });
    // Shown when no line counted, whether the file is missing or holds only blank lines.
    if (shown == 0)
        layout->addWidget(new QLabel(QStringLiteral("关于信息还没设置，请到软件设置中设置"), w));
    w->show();
    return w;
}

}  // namespace qz::app
