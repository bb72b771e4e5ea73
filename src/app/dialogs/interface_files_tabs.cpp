/*
 * Adds three tabs (icons, pictures and skins, other settings) to an existing settings QTabWidget
 * and moves their values between the widgets and the files of the settings folder given at
 * construction. Each icon or background picture the user picks is held first in an IconSlot or
 * PictureSlot with a changed flag. load() refills every widget from disk and the settings bytes
 * and clears those flags; store() writes only the changed slots, then the icon sizes, the record
 * bytes, the header links and the link buttons. File names come from the ChooseFile callback, and
 * when it is empty the choose buttons do nothing. Pictures that cannot be read are reported
 * through the Prompter.
 */
#include "app/dialogs/interface_files_tabs.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/gbk_text.h"
#include "app/interface_pictures.h"
#include "common/prompter.h"

namespace qz::app {
namespace fs = std::filesystem;
using settings::PictureRole;

namespace {

// Record bytes of "宽度自动拉伸", the web-page picture's kind and
// "86.背景水印效果(背景固定)".
constexpr std::size_t kStretch = 994, kPageKind = 1034, kWatermark = 1035;

// Used for every icon button, so icons can only be chosen as BMP files.
const QString kBmpFilter = QStringLiteral("BMP图片(*.bmp)");

// Places the page right after the tab named after; if no tab has that name, the page is appended
// at the end, so it always appears and only its position depends on the name.
void insertAfter(QTabWidget& tabs, const QString& after, QWidget* page, const QString& name) {
    for (int i = 0; i < tabs.count(); ++i)
        if (tabs.tabText(i) == after) {
            tabs.insertTab(i + 1, page, name);
            return;
        }
    tabs.addTab(page, name);
}

// Wraps a page in a resizable scroll area so the tall icon tab stays usable in a small window.
QWidget* scrolled(QWidget* content) {
    auto* area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setWidget(content);
    return area;
}

}  // namespace

// Passing &tabs to QObject makes the tab widget this object's parent, so it is deleted together
// with the tabs; the tabs built here hold no file values until load() runs.
InterfaceFilesTabs::InterfaceFilesTabs(settings::SoftwareSettings& settings, const fs::path& folder,
                                       Prompter& prompter, const ChooseFile& chooseFile,
                                       QTabWidget& tabs)
    : QObject(&tabs),
      settings_(settings),
      folder_(folder),
      prompter_(prompter),
      chooseFile_(chooseFile) {
    insertAfter(tabs, QStringLiteral("软件操作"), iconsTab(), QStringLiteral("图标设置"));
    insertAfter(tabs, QStringLiteral("目录式网站"), picturesTab(), QStringLiteral("图片及皮肤"));
    insertAfter(tabs, QStringLiteral("翻页设置"), linksTab(), QStringLiteral("其它设置"));
}

// Recomputed from folder_ on each call rather than kept as a member.
settings::InterfaceFiles InterfaceFilesTabs::files() const {
    return settings::InterfaceFiles::ofSettingsFolder(folder_);
}

QToolButton* InterfaceFilesTabs::iconButton(const QString& caption, const fs::path& file,
                                            IconKind kind) {
    auto* b = new QToolButton;
    b->setText(caption);
    b->setToolTip(caption);
    b->setObjectName(QString::fromStdString(file.filename().string()));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setContextMenuPolicy(Qt::CustomContextMenu);
    // The lambdas capture the slot's index rather than a pointer, because icons_ is a vector that
    // grows as later buttons are made and would invalidate a pointer taken now.
    const std::size_t index = icons_.size();
    icons_.push_back({b, file, kind, {}, {}, false});
    connect(b, &QToolButton::clicked, this, [this, index] {
        if (!chooseFile_) return;
        const bool directory = icons_[index].kind == IconKind::Directory;
        const fs::path bmp = chooseFile_(
            directory ? QStringLiteral("自定义目录图片") : QStringLiteral("自定义工具栏图片"),
            kBmpFilter, false);
        // Directory and toolbar icons differ only in the dialog caption; an empty path means the
        // dialog was cancelled, so nothing changes.
        if (!bmp.empty()) (void)setIcon(icons_[index], bmp);
    });
    // A right click clears it.
    connect(b, &QToolButton::customContextMenuRequested, this,
            [this, index] { (void)setIcon(icons_[index], {}); });
    return b;
}

QWidget* InterfaceFilesTabs::iconsTab() {
    const fs::path side = files().side;
    const fs::path btpic = settings::toolbarIconFolder(side);
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);

    auto* directory = new QGroupBox(QStringLiteral("71.自定义目录图标"));
    auto* grid = new QGridLayout(directory);
    // i counts from zero with five buttons per row, so the sixth custom icon (i = 5) starts row 1.
    for (int n = settings::kFirstCustomIcon; n <= settings::kLastCustomIcon; ++n) {
        const int i = n - settings::kFirstCustomIcon;
        grid->addWidget(iconButton(QString::number(n), settings::directoryIconFile(side, n),
                                   IconKind::Directory),
                        i / 5, i % 5);
    }
    grid->addWidget(new QLabel(QStringLiteral("16×16 BMP图片，左上角像素的颜色为透明色")), 2, 0, 1,
                    5);
    layout->addWidget(directory);

    // Two passes over the same toolbar list: first the entries with otherIcon false, then those
    // with true. Each pass fills its own group at six per row and puts its size box on row i / 6 +
    // 1, below every icon row.
    for (bool other : {false, true}) {
        auto* group = new QGroupBox(other ? QStringLiteral("73.其它图标设置")
                                          : QStringLiteral("72.工具栏图标设置"));
        auto* g = new QGridLayout(group);
        int i = 0;
        for (const auto& entry : settings::toolbarIconFiles())
            if (entry.otherIcon == other) {
                g->addWidget(iconButton(QString::fromUtf8(entry.button), btpic / entry.file,
                                        IconKind::Toolbar),
                             i / 6, i % 6);
                ++i;
            }
        auto* size = new QSpinBox;
        size->setRange(16, 59);
        size->setObjectName(other ? QStringLiteral("picheight") : QStringLiteral("btheight"));
        (other ? pictureSize_ : buttonSize_) = size;
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(QStringLiteral("图标大小")));
        row->addWidget(size);
        row->addStretch();
        g->addLayout(row, i / 6 + 1, 0, 1, 6);
        layout->addWidget(group);
    }
    layout->addWidget(new QLabel(
        QStringLiteral("点击按钮选择BMP图片，右击清除（工具栏图标重新启动后恢复原图标）")));
    layout->addStretch();
    return scrolled(page);
}

QWidget* InterfaceFilesTabs::picturesTab() {
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    const struct {
        PictureRole role;
        const char* caption;
    } rows[] = {{PictureRole::MainWindow, "81.主窗体背景图片"},
                {PictureRole::Toolbar, "82.图标栏背景图片"},
                {PictureRole::Header, "83.主窗体标头图片"},
                {PictureRole::Tree, "84.目录背景图片"},
                {PictureRole::Page, "85.网页背景图片"}};
    for (const auto& r : rows) {
        auto* shown = new QLineEdit;
        shown->setReadOnly(true);
        shown->setObjectName(QString::fromStdString(std::string(settings::roleName(r.role))));
        auto* choose = new QPushButton(QStringLiteral("选择图片"));
        auto* clear = new QPushButton(QStringLiteral("清除"));
        const PictureRole role = r.role;
        connect(choose, &QPushButton::clicked, this, [this, role] {
            if (!chooseFile_) return;
            // Header and web-page pictures get the narrower BMP, JPG and GIF filter; the other
            // roles also allow JPEG and PNG.
            const fs::path file =
                chooseFile_(QStringLiteral("选择图片"),
                            role == PictureRole::Header || role == PictureRole::Page
                                ? QStringLiteral("图片(*.bmp *.jpg *.gif)")
                                : QStringLiteral("图片(*.bmp *.jpg *.jpeg *.gif *.png)"),
                            false);
            if (!file.empty()) (void)setPicture(role, file);
        });
        connect(clear, &QPushButton::clicked, this, [this, role] { (void)setPicture(role, {}); });
        auto* row = new QHBoxLayout;
        row->addWidget(shown, 1);
        row->addWidget(choose);
        row->addWidget(clear);
        form->addRow(QString::fromUtf8(r.caption), row);
        // One slot per role, pushed in the order of rows.
        pictures_.push_back({role, shown, {}, false});
        // Only the header row gets the placement, stretch and link widgets, so those members are
        // created exactly once.
        if (role != PictureRole::Header) continue;
        // The header's place, size and links.
        right_ = new QRadioButton(QStringLiteral("显示在图标栏右边"));
        above_ = new QRadioButton(QStringLiteral("显示在图标栏上方"));
        stretch_ = new QCheckBox(QStringLiteral("宽度自动拉伸"));
        auto* place = new QHBoxLayout;
        place->addWidget(right_);
        place->addWidget(above_);
        place->addWidget(stretch_);
        place->addStretch();
        form->addRow(QString(), place);
        headerAddress_ = new QLineEdit;
        headerAddress_->setObjectName(QStringLiteral("超链接网址"));
        form->addRow(QStringLiteral("超链接网址"), headerAddress_);
        openOnOpen_ = new QCheckBox(QStringLiteral("打开图书时链接"));
        openOnClose_ = new QCheckBox(QStringLiteral("关闭时打开链接"));
        auto* when = new QHBoxLayout;
        when->addWidget(openOnOpen_);
        when->addWidget(openOnClose_);
        when->addStretch();
        form->addRow(QString(), when);
    }
    watermark_ = new QCheckBox(QStringLiteral("86.背景水印效果(背景固定)"));
    form->addRow(watermark_);
    return page;
}

QWidget* InterfaceFilesTabs::linksTab() {
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    const fs::path btpic = settings::toolbarIconFolder(files().side);
    // Button n gets tip and address fields whose names come from n, plus an icon slot for its
    // picture; linkTips_ and linkAddresses_ hold button n at index n - 1, the index that load and
    // store use.
    for (int n = 1; n <= settings::kLinkButtons; ++n) {
        auto* tip = new QLineEdit;
        tip->setObjectName(QStringLiteral("button%1ts").arg(n));
        auto* address = new QLineEdit;
        address->setObjectName(QStringLiteral("button%1link").arg(n));
        linkTips_.push_back(tip);
        linkAddresses_.push_back(address);
        const int row = n - 1;
        grid->addWidget(new QLabel(QStringLiteral("%1.提示文字").arg(n)), row, 0);
        grid->addWidget(tip, row, 1);
        grid->addWidget(new QLabel(QStringLiteral("链接网址")), row, 2);
        grid->addWidget(address, row, 3);
        grid->addWidget(iconButton(QStringLiteral("图片"), btpic / settings::linkButtonIconFile(n),
                                   IconKind::Toolbar),
                        row, 4);
    }
    // The row after the last button takes the spare height, which keeps the button rows packed at
    // the top.
    grid->setRowStretch(settings::kLinkButtons, 1);
    return page;
}

// Linear search by exact path; returns null when no button was made for that file.
InterfaceFilesTabs::IconSlot* InterfaceFilesTabs::slotOf(const fs::path& file) {
    for (IconSlot& s : icons_)
        if (s.file == file) return &s;
    return nullptr;
}

void InterfaceFilesTabs::showIcon(IconSlot& slot) {
    // A null image shows no icon at 16 by 16; any other image is shown at its own size.
    slot.button->setIcon(slot.image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(slot.image)));
    slot.button->setIconSize(slot.image.isNull() ? QSize(16, 16) : slot.image.size());
}

// An empty path clears the slot without reading anything; a non-empty file that cannot be read
// leaves the slot untouched and returns false.
bool InterfaceFilesTabs::setIcon(IconSlot& slot, const fs::path& bmp) {
    QImage image;
    if (!bmp.empty()) {
        image = readInterfacePicture(bmp, 256);
        if (image.isNull()) {
            prompter_.message("不能读取该图片!");
            return false;
        }
    }
    slot.image = image;
    slot.source = bmp;
    // The slot is marked changed even when cleared, so store() knows to remove the file.
    slot.changed = true;
    showIcon(slot);
    return true;
}

// Looks up the path that the icon tab built for that number; a number outside the custom range
// finds no slot and returns false.
bool InterfaceFilesTabs::setDirectoryIcon(int number, const fs::path& bmp) {
    IconSlot* s = slotOf(settings::directoryIconFile(files().side, number));
    return s && setIcon(*s, bmp);
}

bool InterfaceFilesTabs::setToolbarIcon(const char* file, const fs::path& bmp) {
    IconSlot* s = slotOf(settings::toolbarIconFolder(files().side) / file);
    return s && setIcon(*s, bmp);
}

// An empty file clears the role. Otherwise the extension is lower-cased ("A.PNG" is compared as
// ".png") and must be one of roleExtensions(role), and the picture must load.
bool InterfaceFilesTabs::setPicture(PictureRole role, const fs::path& file) {
    if (!file.empty()) {
        const QString ext = QString::fromStdString(file.extension().string()).toLower();
        // A header given as .swf gets its own message before the general extension check runs.
        if (role == PictureRole::Header && ext == QStringLiteral(".swf")) {
            prompter_.message("Flash标头不能显示，请选择.bmp、.jpg或.gif图片");
            return false;
        }
        bool taken = false;
        for (std::string_view e : settings::roleExtensions(role))
            taken = taken || ext == QString::fromUtf8(e.data(), static_cast<int>(e.size()));
        if (!taken || readInterfacePicture(file).isNull()) {
            prompter_.message("不能读取该图片!");
            return false;
        }
    }
    // Only the shown text changes now; the file itself is written by store().
    for (PictureSlot& p : pictures_)
        if (p.role == role) {
            p.source = file;
            p.changed = true;
            p.shown->setText(QString::fromStdString(file.string()));
        }
    return true;
}

void InterfaceFilesTabs::load() {
    const auto f = files();
    // Images are reread from the target files and source and changed are reset, so any choice not
    // yet stored is discarded.
    for (IconSlot& s : icons_) {
        s.image = readInterfacePicture(s.file, 256);
        s.source.clear();
        s.changed = false;
        showIcon(s);
    }
    const auto sizes = settings::readToolbarSizes(f.side);
    buttonSize_->setValue(sizes.button);
    pictureSize_->setValue(sizes.picture);
    for (PictureSlot& p : pictures_) {
        const auto file = settings::backgroundPicture(f, p.role);
        p.shown->setText(file ? QString::fromStdString(file->string()) : QString());
        p.source.clear();
        p.changed = false;
    }
    const auto& bytes = settings_.bytes();
    // The watermark and stretch boxes come from single bytes of the settings record; any nonzero
    // byte counts as checked.
    watermark_->setChecked(bytes[kWatermark] != 0);
    stretch_->setChecked(bytes[kStretch] != 0);
    const auto links = settings::readHeaderLinks(f.side / "qzwz");
    (links.above ? above_ : right_)->setChecked(true);
    headerAddress_->setText(fromGbk(links.address));
    openOnOpen_->setChecked(links.openOnOpen);
    openOnClose_->setChecked(links.openOnClose);
    const auto buttons = settings::readLinkButtons(f.side / "bookset.ini");
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        linkTips_[i]->setText(fromGbk(buttons[i].tip));
        linkAddresses_[i]->setText(fromGbk(buttons[i].address));
    }
}

void InterfaceFilesTabs::store() {
    const auto f = files();
    std::error_code ec;
    // The toolbar icon folder is created first so copies into it can succeed; errors are collected
    // in ec and not reported.
    fs::create_directories(settings::toolbarIconFolder(f.side), ec);
    for (IconSlot& s : icons_) {
        if (!s.changed) continue;
        // A chosen image is kept only if its height passes the directory or toolbar check; a
        // cleared slot or a failing height leads to the target file being removed.
        const bool keep = !s.image.isNull() && (s.kind == IconKind::Directory
                                                    ? settings::keepsDirectoryIcon(s.image.height())
                                                    : settings::keepsToolbarIcon(s.image.height()));
        // When the chosen file already is the target, it is left in place, because removing it
        // first would delete the only copy.
        if (keep && fs::equivalent(s.source, s.file, ec)) continue;  // chosen where it lies
        // The old file is removed before copying, so a cleared or rejected icon leaves no file
        // behind.
        fs::remove(s.file, ec);
        if (keep) fs::copy_file(s.source, s.file, fs::copy_options::overwrite_existing, ec);
        s.changed = false;
    }
    (void)settings::writeToolbarSizes(f.side, {buttonSize_->value(), pictureSize_->value()});
    for (PictureSlot& p : pictures_) {
        // Every picture slot's flag is cleared, whether it was written or not.
        if (p.changed) (void)settings::setBackgroundPicture(f, p.role, p.source);
        p.changed = false;
    }
    auto& bytes = settings_.bytes();
    // The kind of the web-page picture: 0 none, 1 ".bmp", 2 ".jpg", 3 ".gif".
    std::uint8_t kind = 0;
    // The kind is taken from the picture stored on disk rather than from the slot, so it matches
    // what setBackgroundPicture left there: a page picture "bg.gif" gives 3, and a ".png" file or
    // no picture gives 0.
    if (const auto page = settings::backgroundPicture(f, PictureRole::Page)) {
        const std::string ext = page->extension().string();
        kind = ext == ".bmp" ? 1 : ext == ".jpg" ? 2 : ext == ".gif" ? 3 : 0;
    }
    bytes[kPageKind] = kind;
    bytes[kWatermark] = watermark_->isChecked() ? 1 : 0;
    bytes[kStretch] = stretch_->isChecked() ? 1 : 0;
    // The header links are read back first, so any fields this tab does not set are written back
    // as they were read.
    auto links = settings::readHeaderLinks(f.side / "qzwz");
    links.address = toGbkStandIn(headerAddress_->text().trimmed());
    links.above = above_->isChecked();
    links.openOnOpen = openOnOpen_->isChecked();
    links.openOnClose = openOnClose_->isChecked();
    (void)settings::writeHeaderLinks(f.side / "qzwz", links);
    // Every link button is written, empty ones included, as trimmed text converted by
    // toGbkStandIn.
    settings::LinkButtons buttons;
    for (std::size_t i = 0; i < buttons.size(); ++i)
        buttons[i] = {toGbkStandIn(linkTips_[i]->text().trimmed()),
                      toGbkStandIn(linkAddresses_[i]->text().trimmed())};
    (void)settings::writeLinkButtons(f.side / "bookset.ini", buttons);
}

}  // namespace qz::app
