/*
 * Turns tree icon numbers into pixmaps and QIcons. pixmap() takes a custom picture if one was set
 * for the number, else the theme icon named by themeName(), else drawn()'s own picture, and caches
 * the result per number. icon() pairs two such pixmaps as the normal and selected modes of one
 * QIcon, cached per pair. setCustom() empties both caches, and binFace() uses neither.
 */
#include "app/models/tree_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <array>

#include "format/page_kinds.h"

namespace qz::app {

namespace {

// The icons of Page kinds (their rows in format/page_kinds).
namespace kind_icon = store::kind_icon;

// What our own set draws for an icon number: a colour and a short label.
struct Drawn {
    // The fill colour; drawn() outlines the shape in a darker shade of it.
    QColor colour;
    // Drawn in white in the middle of the icon: an empty string draws no label, while nullptr
    // makes drawn() write the icon's own number instead.
    const char* label;
};

// Numbers with a case of their own get a fixed colour; every other number falls through to the
// colour wheel with a null label.
Drawn drawnFor(int n) {
    switch (n) {
        case 1:
            return {QColor(0xE8, 0xB0, 0x3C), ""};  // parent: folder
        case kind_icon::kSheet:
            return {QColor(0xF4, 0xF4, 0xF4), ""};  // default: sheet
        case kind_icon::kExcel:
            return {QColor(0x21, 0x8A, 0x4C), "X"};  // Excel
        case kind_icon::kWord:
            return {QColor(0x2B, 0x5C, 0xB8), "W"};  // Word
        case kind_icon::kPowerPoint:
            return {QColor(0xC8, 0x4B, 0x2B), "P"};  // PowerPoint
        case kind_icon::kPdf:
            return {QColor(0xC0, 0x20, 0x20), "A"};  // PDF
        case kind_icon::kChm:
            return {QColor(0x6A, 0x4C, 0x9C), "?"};  // CHM
        case kind_icon::kProgram:
            return {QColor(0x50, 0x50, 0x50), ">"};  // program
        case kind_icon::kJpeg:
        case kind_icon::kGif:
        case kind_icon::kBmp:
            return {QColor(0x3C, 0x9C, 0xC8), ""};  // pictures
        case 36:
            return {QColor(0x99, 0x99, 0x99), "-"};  // hidden
        case 37:
            return {QColor(0xF0, 0xA0, 0x10), "+"};  // marked
        default:
            break;
    }
    // Chosen icons 1..25 (3..12, 22..35): a colour wheel with the number.
    const int number = n <= 12 ? n - 2 : n - 11;
    // Icons 3..12 become numbers 1..10 and icons from 22 on become 11 upward; the hue steps 37
    // degrees per number. So n = 5 gives number 3 and hue 111, and n = 22 gives 11 and hue 407 %
    // 360 = 47.
    return {QColor::fromHsv((number * 37) % 360, 150, 200), nullptr};
}

}  // namespace

// Returns a pointer to a string literal, which lives for the whole program.
const char* TreeIcons::themeName(int n) {
    // Chosen icons 1..25, in the order of the properties panel.
    static constexpr std::array<const char*, 25> chosen = {"emblem-favorite",
                                                           "emblem-important",
                                                           "bookmark-new",
                                                           "folder-documents",
                                                           "folder-music",
                                                           "folder-pictures",
                                                           "folder-videos",
                                                           "starred",
                                                           "dialog-information",
                                                           "dialog-warning",
                                                           "media-playback-start",
                                                           "audio-x-generic",
                                                           "video-x-generic",
                                                           "text-html",
                                                           "internet-web-browser",
                                                           "mail-message-new",
                                                           "accessories-text-editor",
                                                           "document-open",
                                                           "document-save",
                                                           "edit-find",
                                                           "go-next",
                                                           "go-home",
                                                           "emblem-system",
                                                           "user-home",
                                                           "view-private"};
    switch (n) {
        case 0:
            return "";
        case 1:
            return "folder";
        case kind_icon::kSheet:
            return "text-x-generic";
        case kind_icon::kExcel:
            return "x-office-spreadsheet";
        case kind_icon::kWord:
            return "x-office-document";
        case kind_icon::kPowerPoint:
            return "x-office-presentation";
        case kind_icon::kPdf:
            return "application-pdf";
        case kind_icon::kChm:
            return "help-contents";
        case kind_icon::kProgram:
            return "application-x-executable";
        case kind_icon::kJpeg:
        case kind_icon::kGif:
        case kind_icon::kBmp:
            return "image-x-generic";
        case 37:
            return "emblem-default";
        default:
            break;
    }
    // Icons 3..12 take chosen[0..9], e.g. n = 3 gives "emblem-favorite".
    if (n >= 3 && n <= 12) return chosen[static_cast<std::size_t>(n - 3)];
    // Icons 22..36 take chosen[10..24], so n = 22 gives "media-playback-start" and n = 36 the last
    // entry; a number matched by a case above never gets here.
    if (n >= 22 && n <= 36) return chosen[static_cast<std::size_t>(n - 22 + 10)];
    return "";
}

// Paints into a size_ square; the box is inset 1.5 pixels on each side so the outline stays inside
// the pixmap.
QPixmap TreeIcons::drawn(int n) const {
    QPixmap pm(size_, size_);
    pm.fill(Qt::transparent);
    if (n <= 0) return pm;
    const Drawn d = drawnFor(n);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(1.5, 1.5, size_ - 3, size_ - 3);
    p.setPen(d.colour.darker(160));
    p.setBrush(d.colour);
    if (n == 1) {  // a folder: tab and body
        QPainterPath path;
        path.moveTo(box.left(), box.top() + 2);
        path.lineTo(box.left() + box.width() * 0.4, box.top() + 2);
        path.lineTo(box.left() + box.width() * 0.5, box.top() + 4);
        path.lineTo(box.right(), box.top() + 4);
        path.lineTo(box.right(), box.bottom() - 1);
        path.lineTo(box.left(), box.bottom() - 1);
        path.closeSubpath();
        p.drawPath(path);
        return pm;
    }
    p.drawRoundedRect(box, 2, 2);
    // The fallback label repeats drawnFor's number: n = 5 is labelled "3", n = 23 is labelled
    // "12".
    QString label =
        d.label ? QString::fromLatin1(d.label) : QString::number(n <= 12 ? n - 2 : n - 11);
    // Icon 2 draws ruled lines and no label; at size 16 the lines fall at y = 5, 8 and 11,
    // stopping before size - 3 = 13.
    if (n == 2) {  // a sheet with lines
        p.setPen(QColor(0x90, 0x90, 0x90));
        for (int y = 5; y < size_ - 3; y += 3) p.drawLine(QPointF(4, y), QPointF(size_ - 4, y));
        return pm;
    }
    if (!label.isEmpty()) {
        QFont f = p.font();
        // Two or more characters get a smaller font so they fit: at size 16 one character is 11
        // pixels high, two are 8.
        f.setPixelSize(label.size() > 1 ? size_ * 5 / 10 : size_ * 7 / 10);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(box, Qt::AlignCenter, label);
    }
    return pm;
}

// Results are cached per number, drawn fallbacks included, until setCustom clears the cache.
QPixmap TreeIcons::pixmap(int n) {
    auto it = pixmaps_.find(n);
    if (it != pixmaps_.end()) return *it;
    QPixmap pm = custom_.value(n);
    // A custom picture wins; only without one is the theme asked, and an empty name or one the
    // theme lacks leaves pm null for the drawn fallback.
    const char* name = pm.isNull() ? themeName(n) : nullptr;
    if (name && *name && QIcon::hasThemeIcon(QString::fromLatin1(name)))
        pm = QIcon::fromTheme(QString::fromLatin1(name)).pixmap(size_, size_);
    if (pm.isNull()) pm = drawn(n);
    pixmaps_.insert(n, pm);
    return pm;
}

void TreeIcons::setCustom(const QHash<int, QPixmap>& pictures) {
    custom_ = pictures;
    // Both caches go, because icons_ holds QIcons built from the old pixmaps.
    pixmaps_.clear();
    icons_.clear();
}

QIcon TreeIcons::icon(int shown, int selected) {
    // The key differs for every pair whose selected number is below 256; shown 3 with selected 5
    // gives 3 * 256 + 5 = 773.
    const int key = shown * 256 + selected;
    auto it = icons_.find(key);
    if (it != icons_.end()) return *it;
    QIcon icon;
    icon.addPixmap(pixmap(shown), QIcon::Normal);
    icon.addPixmap(pixmap(selected), QIcon::Selected);
    icons_.insert(key, icon);
    return icon;
}

// Without the theme's trash icons it paints a fixed 16-pixel bin, as a static method has no size_;
// nothing is cached, so each call paints again.
QIcon TreeIcons::binFace(bool full) {
    const QString name = full ? QStringLiteral("user-trash-full") : QStringLiteral("user-trash");
    if (QIcon::hasThemeIcon(name)) return QIcon::fromTheme(name);
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(0x55, 0x55, 0x55));
    p.setBrush(QColor(0xDD, 0xDD, 0xDD));
    p.drawRect(QRectF(3.5, 4.5, 9, 10));
    p.drawLine(QPointF(2, 3.5), QPointF(14, 3.5));
    if (full) {
        p.setBrush(QColor(0xE8, 0xB0, 0x3C));
        p.drawEllipse(QRectF(5, 1, 6, 5));
    }
    return QIcon(pm);
}

}  // namespace qz::app
