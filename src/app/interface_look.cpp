/*
 * Applies the interface files to the main window. `files()` chooses the folder unpacked from a
 * browse-mode Book, or the program's settings folder otherwise. `apply()` then runs five passes in
 * a fixed order: Directory icons, toolbar icons, link buttons, backgrounds and the header.
 * `bookOpened` clears the previous Book's state and unpacks the new Book's folder image before
 * applying, so `files()` already sees the new folder; it then reads the header links and opens
 * them now, keeps them for window close, or both. An icon replaced by a custom picture is first
 * saved in a property, so a later apply without that picture restores it.
 */
#include "app/interface_look.h"

#include <QAction>
#include <QEvent>
#include <QHash>
#include <QLabel>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

#include "app/controllers/tree_controller.h"
#include "app/directory_tree_view.h"
#include "app/gbk_text.h"
#include "app/interface_pictures.h"
#include "app/main_window.h"
#include "app/models/tree_icons.h"
#include "app/session/book_session.h"
#include "app/viewer/page_display.h"
#include "app/viewer/text_page_view.h"
#include "book/open_book.h"
#include "platform/program_launcher.h"

namespace qz::app {
namespace fs = std::filesystem;
using settings::InterfaceFiles;
using settings::PictureRole;

namespace {

// Name of the dynamic property under which an action or button keeps its own icon the first time a
// custom picture replaces it.
constexpr const char* kBuiltInIcon = "qzBuiltInIcon";
// Record and block bytes of "宽度自动拉伸" and "86.背景水印效果(背景固定)".
constexpr std::size_t kStretchRecord = 994, kStretchBlock = 441;
constexpr std::size_t kWatermarkRecord = 1035, kWatermarkBlock = 510;

// Removes an accelerator in brackets, then any lone '&', then trims; for example "搜索重复目录(&C)"
// becomes "搜索重复目录".
QString plainCaption(QString text) {
    static const QRegularExpression accelerator(QStringLiteral("\\(&.\\)"));
    text.remove(accelerator);
    text.remove(QLatin1Char('&'));
    return text.trimmed();
}

// A picture for a style sheet, or "" when there is none that can be read.
QString pictureUrl(const InterfaceFiles& f, PictureRole role) {
    // The picture is decoded here only to test that it can be read; a file that fails that test
    // gives no rule at all.
    const auto file = settings::backgroundPicture(f, role);
    if (!file || readInterfacePicture(*file).isNull()) return {};
    QString path = qtPath(*file);
    // The path is written inside double quotes in the style sheet, so a quote in it is
    // percent-encoded.
    path.replace(QLatin1Char('"'), QStringLiteral("%22"));
    return path;
}

QString backgroundRule(const QString& selector, const QString& url, bool fixed) {
    if (url.isEmpty()) return {};
    // For example, selector "QTreeView", url "/p/t.png" and fixed give "QTreeView {
    // background-image: url("/p/t.png"); background-attachment: fixed; }". An empty url gives an
    // empty rule.
    return QStringLiteral("%1 { background-image: url(\"%2\"); background-attachment: %3; }")
        .arg(selector, url, fixed ? QStringLiteral("fixed") : QStringLiteral("scroll"));
}

void setIcon(QAction* a, const QPixmap& pm) {
    // Only the first call saves the icon, so it stays the built-in one; a null pixmap later brings
    // that saved icon back.
    if (!a->property(kBuiltInIcon).isValid()) a->setProperty(kBuiltInIcon, a->icon());
    a->setIcon(pm.isNull() ? a->property(kBuiltInIcon).value<QIcon>() : QIcon(pm));
}

}  // namespace

InterfaceLook::InterfaceLook(MainWindow& window) : QObject(&window), window_(window) {
    // The default opener; it can be replaced through the public member.
    openAddress = [](const std::string& address) { return platform::openAddress(address); };
    connect(&window.session(), &BookSession::opened, this, &InterfaceLook::bookOpened);
    // Addresses saved by `bookOpened` for closing are opened when the window closes.
    connect(&window, &MainWindow::closed, this, [this] { openAll(closingLinks_); });
}

InterfaceFiles InterfaceLook::files() const {
    if (bookLook_) return InterfaceFiles::ofBookFolder(bookFolder_);
    return InterfaceFiles::ofSettingsFolder(window_.paths().settingsFolder);
}

void InterfaceLook::bookOpened() {
    auto& book = window_.book();
    // Only a Book opened in browse mode shows its own files.
    bookLook_ = book.openMode() == store::OpenMode::Browse;
    // Cleared first so that the previous Book's folder and closing links never carry over to this
    // one.
    bookFolder_.clear();
    closingLinks_.clear();
    std::error_code ec;
    // Unpacking needs the section present in the Book's layout and a session folder to unpack
    // into.
    if (bookLook_ && book.layout().sideFolderImage.present() && !book.session().folder().empty()) {
        // Unpacked names stay below the target.
        const fs::path target = book.session().folder() / "look";
        // Removes what an earlier unpack left; errors are ignored through `ec`.
        fs::remove_all(target, ec);
        // The first real directory (not a symlink) that the iteration meets below the target
        // becomes the Book's folder; the loop stops at the first iteration error.
        if (book.unpackSection(book.layout().sideFolderImage, target))
            for (auto it = fs::directory_iterator(target, ec);
                 !ec && it != fs::directory_iterator(); it.increment(ec))
                if (it->is_directory(ec) && !it->is_symlink(ec)) {
                    bookFolder_ = it->path();
                    break;
                }
    }
    apply();
    // The program's own files never open links when a Book opens.
    if (!bookLook_) return;
    const auto links = settings::readHeaderLinks(files().side / "qzwz");
    if (links.openOnOpen) openAll(links.addresses());
    // A Book locked for editing (browse mode is) says goodbye with its link.
    if (links.openOnClose) closingLinks_ = links.addresses();
}

void InterfaceLook::openAll(const std::vector<std::string>& addresses) {
    // Each address is tried in turn and failures are ignored; nothing opens when no opener is set.
    for (const std::string& a : addresses)
        if (openAddress) (void)openAddress(a);
}

QToolBar* InterfaceLook::mainBar() const {
    // Only direct children of the window are searched; the header is skipped because it is a
    // toolbar too.
    for (QToolBar* bar : window_.findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly))
        if (bar != header_ && bar->windowTitle() == QStringLiteral("目录")) return bar;
    return nullptr;
}

void InterfaceLook::apply() {
    const InterfaceFiles f = files();
    applyDirectoryIcons(f);
    applyToolbarIcons(f);
    applyLinkButtons(f);
    applyBackgrounds(f);
    applyHeader(f);
}

void InterfaceLook::applyDirectoryIcons(const InterfaceFiles& f) {
    QHash<int, QPixmap> custom;
    // Each custom icon number is read with a side limit of 64. It is kept only when its height
    // passes the settings check. It is stored under its tree image index, with the corner colour
    // made transparent.
    for (int n = settings::kFirstCustomIcon; n <= settings::kLastCustomIcon; ++n) {
        const QImage image = readInterfacePicture(settings::directoryIconFile(f.side, n), 64);
        if (!image.isNull() && settings::keepsDirectoryIcon(image.height()))
            custom.insert(settings::treeImageIndexOfCustomIcon(n),
                          iconWithTransparentCorner(image));
    }
    // The whole map is handed over on each apply, even when it is empty.
    window_.treeControl().icons().setCustom(custom);
    // Repaints the tree so the icons change at once.
    window_.treeView().viewport()->update();
}

void InterfaceLook::applyToolbarIcons(const InterfaceFiles& f) {
    const fs::path folder = settings::toolbarIconFolder(f.side);
    const settings::ToolbarSizes sizes = settings::readToolbarSizes(f.side);
    auto picture = [&](const char* file) {
        // Toolbar pictures are read with a side limit of 256 and must pass the height check, or
        // they count as absent.
        const QImage image = readInterfacePicture(folder / file, 256);
        return !image.isNull() && settings::keepsToolbarIcon(image.height())
                   ? QPixmap::fromImage(image)
                   : QPixmap();
    };
    QToolBar* bar = mainBar();
    bool any = false;
    if (bar)
        for (QAction* a : bar->actions()) {
            // Link buttons are skipped here; `applyLinkButtons` gives them their icons.
            if (a->property("qzLinkButton").isValid()) continue;
            for (const auto& entry : settings::toolbarIconFiles())
                if (!entry.otherIcon &&
                    plainCaption(a->text()) == QString::fromUtf8(entry.button)) {
                    const QPixmap pm = picture(entry.file);
                    // `any` records whether at least one custom picture was found; the bar's icon
                    // size only changes then.
                    any = any || !pm.isNull();
                    setIcon(a, pm);
                }
        }
    if (bar && any) {
        // The configured size is clamped to 16–64 pixels.
        const int size = std::clamp(sizes.button, 16, 64);
        bar->setIconSize(QSize(size, size));
    }
    // The other buttons (the picture bar, running a program).
    for (QToolButton* b : window_.findChildren<QToolButton*>()) {
        // Buttons on the main bar were handled above, and the header's are not icon buttons.
        if (b->parentWidget() == bar || b->parentWidget() == header_) continue;
        QAction* a = b->defaultAction();
        const QString caption = plainCaption(a ? a->text() : b->text());
        for (const auto& entry : settings::toolbarIconFiles()) {
            if (!entry.otherIcon) continue;
            QString name = QString::fromUtf8(entry.button);
            // Names carrying the "(图片栏)" marker are compared without it.
            name.remove(QStringLiteral("(图片栏)"));
            if (caption != name) continue;
            const QPixmap pm = picture(entry.file);
            // A button with a default action gets its icon through the action; otherwise the
            // button itself keeps and restores its icon the same way.
            if (a) {
                setIcon(a, pm);
            } else {
                if (!b->property(kBuiltInIcon).isValid()) b->setProperty(kBuiltInIcon, b->icon());
                b->setIcon(pm.isNull() ? b->property(kBuiltInIcon).value<QIcon>() : QIcon(pm));
            }
            // The size changes only with a custom picture, so an apply without one keeps the size
            // set before.
            if (!pm.isNull()) {
                const int size = std::clamp(sizes.picture, 16, 64);
                b->setIconSize(QSize(size, size));
            }
        }
    }
}

void InterfaceLook::applyLinkButtons(const InterfaceFiles& f) {
    // The previous link actions are deleted before new ones are made, so repeated applies do not
    // pile up buttons. A `QPointer` to an action already gone is null.
    for (auto& a : linkActions_) delete a.data();
    linkActions_.clear();
    QToolBar* bar = mainBar();
    if (!bar) return;
    const auto buttons = settings::readLinkButtons(f.side / "bookset.ini");
    // Slots are numbered from one and empty slots are skipped; slot index 2 with no tip shows the
    // caption "3".
    for (int i = 0; i < settings::kLinkButtons; ++i) {
        const auto& b = buttons[static_cast<std::size_t>(i)];
        if (b.empty()) continue;
        const QString tip = fromGbk(b.tip);
        auto* a = bar->addAction(tip.isEmpty() ? QString::number(i + 1) : tip);
        a->setObjectName(QStringLiteral("linkButton%1").arg(i + 1));
        // This property marks the action so `applyToolbarIcons` leaves it alone.
        a->setProperty("qzLinkButton", i + 1);
        a->setToolTip(tip);
        const QImage image = readInterfacePicture(
            settings::toolbarIconFolder(f.side) / settings::linkButtonIconFile(i + 1), 256);
        if (!image.isNull() && settings::keepsToolbarIcon(image.height()))
            a->setIcon(QIcon(QPixmap::fromImage(image)));
        // The address is copied into the lambda, so the handler does not depend on `buttons` after
        // this function returns.
        const std::string address = b.address;
        connect(a, &QAction::triggered, this, [this, address] {
            // Opens nothing when the stored address gives no web address.
            if (auto web = settings::webAddress(address)) openAll({*web});
        });
        linkActions_.emplace_back(a);
    }
}

void InterfaceLook::applyBackgrounds(const InterfaceFiles& f) {
    // One byte decides a fixed background: the Book's settings in browse mode, the software
    // settings otherwise.
    const bool fixed = bookLook_ ? window_.book().settings().bytes()[kWatermarkBlock] != 0
                                 : window_.softwareSettings().bytes()[kWatermarkRecord] != 0;
    // The id selector needs an object name, so one is given when the window has none.
    if (window_.objectName().isEmpty()) window_.setObjectName(QStringLiteral("qzMainWindow"));
    QString windowSheet = backgroundRule(QStringLiteral("QMainWindow#") + window_.objectName(),
                                         pictureUrl(f, PictureRole::MainWindow), fixed);
    if (QToolBar* bar = mainBar()) {
        // The same applies to the toolbar; its background always scrolls.
        if (bar->objectName().isEmpty()) bar->setObjectName(QStringLiteral("mainToolBar"));
        windowSheet += backgroundRule(QStringLiteral("QToolBar#") + bar->objectName(),
                                      pictureUrl(f, PictureRole::Toolbar), false);
    }
    // The window's sheet is replaced whole each time, so a picture removed since the last apply
    // disappears.
    window_.setStyleSheet(windowSheet);
    // The tree's own sheet is written anew with its item height just before.
    auto& tree = window_.treeView();
    const QString treeRule =
        backgroundRule(QStringLiteral("QTreeView"), pictureUrl(f, PictureRole::Tree), fixed);
    // With no tree picture the tree's sheet is left untouched; otherwise the rule is appended
    // after the existing sheet.
    if (!treeRule.isEmpty()) tree.setStyleSheet(tree.styleSheet() + QLatin1Char(' ') + treeRule);
    // The page editor may be absent; when it exists, its sheet is replaced, and becomes empty when
    // there is no picture.
    if (QTextEdit* text = window_.pageDisplay().text().editor())
        text->setStyleSheet(
            backgroundRule(QStringLiteral("QTextEdit"), pictureUrl(f, PictureRole::Page), fixed));
}

void InterfaceLook::applyHeader(const InterfaceFiles& f) {
    QToolBar* bar = mainBar();
    // The header toolbar and its label are made on the first apply only; later applies reuse them.
    if (!header_) {
        header_ = new QToolBar(QStringLiteral("标头"), &window_);
        header_->setObjectName(QStringLiteral("headerBar"));
        header_->setMovable(false);
        headerPicture_ = new QLabel(header_);
        headerPicture_->setObjectName(QStringLiteral("headerPicture"));
        headerPicture_->setAlignment(Qt::AlignCenter);
        // The filter catches clicks on the picture; see `eventFilter`.
        headerPicture_->installEventFilter(this);
        header_->addWidget(headerPicture_);
    }
    // A Flash header is not shown: the role takes pictures only.
    const auto file = settings::backgroundPicture(f, PictureRole::Header);
    const QImage image = file ? readInterfacePicture(*file) : QImage();
    // The links are read on every apply, for the program's files as well as a Book's.
    const auto links = settings::readHeaderLinks(f.side / "qzwz");
    headerLinks_ = links.addresses();
    // The header and any break added earlier are taken out first, so each apply places the header
    // from a clean state.
    window_.removeToolBar(header_);
    if (bar && headerAbove_) window_.removeToolBarBreak(bar);
    headerAbove_ = false;
    // Without a picture or a main bar the header stays hidden, so its links cannot be clicked.
    if (image.isNull() || !bar) {
        header_->hide();
        return;
    }
    const bool stretch = bookLook_ ? window_.book().settings().bytes()[kStretchBlock] != 0
                                   : window_.softwareSettings().bytes()[kStretchRecord] != 0;
    QPixmap pm = QPixmap::fromImage(image);
    if (links.above) {
        // Above: the header goes before the main bar with a break, giving it its own row. Its
        // height is fixed to the picture's, and its width is free; the picture stretches to the
        // width only when the byte says so.
        window_.insertToolBar(bar, header_);
        window_.insertToolBarBreak(bar);
        headerAbove_ = true;
        headerPicture_->setScaledContents(stretch);
        headerPicture_->setFixedHeight(pm.height());
        headerPicture_->setMinimumWidth(0);
        headerPicture_->setMaximumWidth(QWIDGETSIZE_MAX);
        headerPicture_->setPixmap(pm);
    } else {
        // Right of the toolbar: narrowed in proportion when taller than it.
        window_.addToolBar(Qt::TopToolBarArea, header_);
        // The height is at least 16 pixels. For example, a bar hint of 30 and a 120×60 picture
        // give a 60×30 picture.
        const int height = std::max(bar->sizeHint().height(), 16);
        if (pm.height() > height) pm = pm.scaledToHeight(height, Qt::SmoothTransformation);
        headerPicture_->setScaledContents(false);
        headerPicture_->setFixedSize(pm.size());
        headerPicture_->setPixmap(pm);
    }
    // The hand cursor and the tooltip appear only when there are links; the tooltip shows the
    // first address.
    headerPicture_->setCursor(headerLinks_.empty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    headerPicture_->setToolTip(headerLinks_.empty() ? QString()
                                                    : QString::fromStdString(headerLinks_.front()));
    header_->show();
}

bool InterfaceLook::eventFilter(QObject* watched, QEvent* event) {
    // Only a left-button release on the picture with links is handled, and the event is consumed.
    if (watched == headerPicture_ && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && !headerLinks_.empty()) {
        // The first address of line 0, as the header page linked it.
        openAll({headerLinks_.front()});
        return true;
    }
    // Every other event goes to the default filter.
    return QObject::eventFilter(watched, event);
}

}  // namespace qz::app
