/*
 * A panel that lists the attachments of one Directory of the open Book, with buttons to import,
 * save, delete, clear and rename them, and a menu that chooses icon or detail view. showDirectory
 * loads the entries from the attachment store and refills one item model shared by a list view and
 * a tree view. Each edit goes through the store and then through afterEdit, which reloads the list
 * and emits changed on success. Opening extracts a copy into a folder the owner supplies, and
 * checkOutsideEdit stores that copy back once its modification time moves.
 */
#include "app/attachment_panel.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QMimeData>
#include <QMimeDatabase>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "app/gbk_text.h"

namespace qz::app {

namespace fs = std::filesystem;

namespace {

// Kinds the Page area shows itself; the rest go to the desktop's program.
bool shownInPage(const QString& suffix) {
    static const QStringList kinds = {
        QStringLiteral("txt"), QStringLiteral("gif"), QStringLiteral("jpg"),  QStringLiteral("bmp"),
        QStringLiteral("htm"), QStringLiteral("swf"), QStringLiteral("djvu"), QStringLiteral("mht"),
        QStringLiteral("ico"), QStringLiteral("tif")};
    // Suffixes are compared in lowercase, so JPG and jpg both show in the Page area.
    return kinds.contains(suffix.toLower());
}

}  // namespace

AttachmentPanel::AttachmentPanel(store::OpenBook& book, Prompter& prompter, QWidget* parent)
    : QWidget(parent),
      book_(book),
      prompter_(prompter),
      store_(book, prompter),
      views_(new QStackedWidget(this)),
      icons_(new QListView(views_)),
      details_(new QTreeView(views_)) {
    setAcceptDrops(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(5);
    // Buttons marked as editing are collected so that showDirectory can hide them when the
    // Directory cannot be changed.
    auto button = [&](const char* caption, auto slot, bool edits) {
        auto* b = new QPushButton(QString::fromUtf8(caption), this);
        connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
        if (edits) editButtons_.push_back(b);
        return b;
    };
    button(
        "导入附件",
        [this] {
            // The file chooser is a callback the owner sets; while it is unset, importing does
            // nothing.
            if (chooseImportFiles) importFiles(chooseImportFiles());
        },
        true);
    saveAs_ = button(
        "附件另存为", [this] { saveSelectedAs(); }, false);
    button(
        "删除", [this] { deleteSelected(); }, true);
    button(
        "清空", [this] { clearAll(); }, true);
    button(
        "重命名", [this] { renameSelected(); }, true);
    // The options button runs nothing itself; clicking it pops up the menu.
    auto* options = button(
        "选项", [] {}, false);
    options->setMenu(&options_);
    buttons->addStretch();
    auto* close = new QPushButton(QStringLiteral("×"), this);
    close->setFlat(true);
    close->setToolTip(QStringLiteral("关闭"));
    connect(close, &QPushButton::clicked, this, &QWidget::hide);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    // A chosen style is applied and then announced, so the owner can keep the choice.
    for (auto [caption, style] : {std::pair{"大图标(&G)", ViewStyle::LargeIcons},
                                  std::pair{"小图标(&M)", ViewStyle::SmallIcons},
                                  std::pair{"详细资料(&D)", ViewStyle::Details}})
        options_.addAction(QString::fromUtf8(caption), this, [this, style = style] {
            setViewStyle(style);
            emit viewStyleChosen(style);
        });
    options_.addSeparator();
    auto* outside = options_.addAction(QStringLiteral("用外部程序打开"));
    outside->setCheckable(true);
    connect(outside, &QAction::toggled, this, [this](bool on) { openWithOutsideProgram = on; });
    auto* storeBack = options_.addAction(QStringLiteral("外部程序保存时自动保存"));
    storeBack->setCheckable(true);
    connect(storeBack, &QAction::toggled, this, [this](bool on) { storeOutsideEdits = on; });

    // One model, two views: icons (large or small) and details.
    icons_->setModel(&model_);
    icons_->setViewMode(QListView::IconMode);
    icons_->setResizeMode(QListView::Adjust);
    icons_->setToolTip(QStringLiteral("双击打开运行"));
    details_->setModel(&model_);
    details_->setRootIsDecorated(false);
    details_->setToolTip(QStringLiteral("双击打开运行"));
    for (QAbstractItemView* v : std::initializer_list<QAbstractItemView*>{icons_, details_}) {
        v->setEditTriggers(QAbstractItemView::NoEditTriggers);
        views_->addWidget(v);
        connect(v, &QAbstractItemView::doubleClicked, this,
                [this](const QModelIndex& i) { open(i.row()); });
    }
    layout->addWidget(views_, 1);
    setViewStyle(ViewStyle::Details);
}

void AttachmentPanel::setViewStyle(ViewStyle style) {
    style_ = style;
    if (style == ViewStyle::Details) {
        views_->setCurrentWidget(details_);
        return;
    }
    // Large icons are 48 pixels in icon mode and small icons are 16 pixels in list mode; both wrap
    // left to right.
    const int size = style == ViewStyle::LargeIcons ? 48 : 16;
    icons_->setIconSize(QSize(size, size));
    icons_->setViewMode(style == ViewStyle::LargeIcons ? QListView::IconMode : QListView::ListMode);
    icons_->setFlow(QListView::LeftToRight);
    icons_->setWrapping(true);
    views_->setCurrentWidget(icons_);
}

bool AttachmentPanel::editable() const {
    // Editing needs a Book that is not in reading mode and an index inside the main tree, e.g.
    // with three main Directories, index 5 or -1 is read-only.
    return !book_.readingMode() && index_ >= 0 &&
           static_cast<std::size_t>(index_) < book_.tree().main().size();
}

void AttachmentPanel::showDirectory(long index) {
    index_ = index;
    entries_.clear();
    // A negative index, or one with no node, leaves the list empty; a failure to list is reported
    // and also leaves it empty.
    if (index >= 0 && book_.tree().node(static_cast<std::size_t>(index))) {
        auto list = store_.list(static_cast<std::size_t>(index));
        if (list)
            entries_ = std::move(*list);
        else
            prompter_.message(list.error().message);
    }
    refill();
    for (auto* b : editButtons_) b->setVisible(editable());
    // The panel hides itself when it has nothing to show and nothing could be added.
    setVisible(!entries_.empty() || editable());
}

void AttachmentPanel::refill() {
    model_.clear();
    model_.setHorizontalHeaderLabels({QStringLiteral("名称"), QStringLiteral("大小"),
                                      QStringLiteral("类型"), QStringLiteral("序号")});
    // Entries of one extension share their icon and type (programs each
    // get their own: their icons differ).
    QHash<QString, std::pair<QIcon, QString>> seen;
    const QMimeDatabase types;
    for (std::size_t k = 0; k < entries_.size(); ++k) {
        const QString name = fromGbk(entries_[k].name()).toLower();
        const QString suffix = QFileInfo(name).suffix();
        auto known = seen.find(suffix);
        if (known == seen.end() || suffix == QStringLiteral("exe")) {
            const QMimeType type = types.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
            // The icon falls back from the type's own icon to its generic icon, then to the
            // style's file icon; an empty type comment shows as 文件.
            QIcon icon =
                QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
            if (icon.isNull()) icon = style()->standardIcon(QStyle::SP_FileIcon);
            const QString comment =
                type.comment().isEmpty() ? QStringLiteral("文件") : type.comment();
            known = seen.insert(suffix, {icon, comment});
        }
        QList<QStandardItem*> row = {
            new QStandardItem(known->first, name),
            new QStandardItem(QString::number(entries_[k].shownKb()) + QStringLiteral("KB")),
            new QStandardItem(known->second), new QStandardItem(QString::number(k + 1))};
        model_.appendRow(row);
    }
    details_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
}

int AttachmentPanel::selectedRow() const {
    const QAbstractItemView* v =
        style_ == ViewStyle::Details ? static_cast<const QAbstractItemView*>(details_) : icons_;
    const QModelIndex i = v->currentIndex();
    // Only the visible view is read, and its current index counts only while it is selected, so a
    // focused but deselected row gives -1.
    return i.isValid() && v->selectionModel()->isSelected(i) ? i.row() : -1;
}

void AttachmentPanel::select(int row) {
    // Both views share the model, so the row is set in each to keep them in step across style
    // changes.
    for (QAbstractItemView* v : std::initializer_list<QAbstractItemView*>{icons_, details_})
        v->setCurrentIndex(model_.index(row, 0));
}

void AttachmentPanel::afterEdit(const Status& done) {
    // The reload comes first, so the list matches the store even when the edit failed.
    showDirectory(index_);
    if (done) emit changed();
}

void AttachmentPanel::importFiles(const std::vector<fs::path>& files) {
    if (files.empty()) return;
    // A Book that has Directories needs an editable one; a Book with none imports at index 0 when
    // no Directory is shown.
    if (book_.tree().main().size() > 0 && !editable()) return;
    auto report = store_.import(index_ < 0 ? 0 : static_cast<std::size_t>(index_), files);
    // An error the store has already shown to the user is not shown again.
    if (!report && !report.error().shown) prompter_.message(report.error().message);
    afterEdit(report ? Status(Ok{}) : Status(report.error()));
}

void AttachmentPanel::setSaveAsHidden(bool hidden) {
    saveAsHidden_ = hidden;
    saveAs_->setVisible(!hidden);
}

void AttachmentPanel::saveSelectedAs() {
    // Hiding Save As refuses the action too, not only the button.
    if (saveAsHidden_) return;
    const int row = selectedRow();
    if (row < 0) {
        prompter_.message("请先选中要另存为的附件");
        return;
    }
    const auto& entry = entries_[static_cast<std::size_t>(row)];
    const QString name = fromGbk(entry.name());
    const QString suffix = QFileInfo(name).suffix();
    const QString filter = QStringLiteral("文件(*.%1)").arg(suffix);
    const fs::path target = chooseSaveFile ? chooseSaveFile(name, filter) : fs::path();
    // An empty path, or the lack of a chooser, means cancel.
    if (!target.empty()) (void)store_.extract(static_cast<std::size_t>(index_), entry, target);
}

void AttachmentPanel::deleteSelected() {
    const int row = selectedRow();
    if (row < 0) {
        prompter_.message("请先选中要删除的附件");
        return;
    }
    if (prompter_.ask("确认删除选中的附件?", Buttons::YesNo) != Answer::Yes) return;
    afterEdit(store_.remove(static_cast<std::size_t>(index_), static_cast<std::size_t>(row)));
}

void AttachmentPanel::clearAll() {
    if (!editable() || entries_.empty()) return;
    if (prompter_.ask("确认要删除当前目录所有附件?", Buttons::YesNo) != Answer::Yes) return;
    afterEdit(store_.clear(static_cast<std::size_t>(index_)));
}

void AttachmentPanel::renameSelected() {
    const int row = selectedRow();
    if (row < 0) {
        prompter_.message("请先选中要重命名的附件");
        return;
    }
    const std::string name = entries_[static_cast<std::size_t>(row)].name();
    // The extension, dot included, is split at the last dot and kept unchanged; for a.tar.gz the
    // user edits a.tar and .gz stays.
    const auto dot = name.rfind('.');
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string extension = dot == std::string::npos ? "" : name.substr(dot);
    if (!askNewName) return;
    auto typed = askNewName(fromGbk(stem), fromGbk(extension));
    if (!typed) return;
    // The typed name is trimmed and must convert to GBK; a name GBK cannot hold is refused with a
    // message.
    const auto gbk = toGbk(typed->trimmed());
    if (!gbk) {
        prompter_.message(refusalMessage("附件名", *typed));
        return;
    }
    afterEdit(store_.rename(static_cast<std::size_t>(index_), static_cast<std::size_t>(row), *gbk,
                            extension));
}

void AttachmentPanel::open(int row) {
    // A row out of range, or no open folder from the owner, does nothing.
    if (row < 0 || static_cast<std::size_t>(row) >= entries_.size() || !openFolder) return;
    const auto& entry = entries_[static_cast<std::size_t>(row)];
    // Opened copies live in the session folder, never beside the Book.
    const fs::path file = store::Attachments::openedPath(entry, openFolder());
    if (!store_.extract(static_cast<std::size_t>(index_), entry, file))
        return;  // the store said why
    const QString path = QString::fromStdString(file.string());
    // Kinds the Page area handles are shown there unless the outside program was chosen or the
    // page view declines; otherwise the desktop opens the copy.
    if (!openWithOutsideProgram && shownInPage(QFileInfo(path).suffix()) && showInPage &&
        showInPage(file))
        return;
    if (openOutside && openOutside(file))
        opened_ = {file, index_, row, QFileInfo(path).lastModified()};
    else
        prompter_.message("不存在文件 " + file.string() + "\r" + "或不存在打开程序");
}

void AttachmentPanel::checkOutsideEdit() {
    if (!storeOutsideEdits || opened_.file.empty()) return;
    const QDateTime now = QFileInfo(QString::fromStdString(opened_.file.string())).lastModified();
    // A missing file leaves the record in place for the next check; an unchanged one is skipped.
    if (!now.isValid() || now == opened_.modified) return;
    const Opened was = opened_;
    // The record is cleared before storing, so each opening stores back at most once.
    opened_ = {};
    const Status done = store_.storeAgain(static_cast<std::size_t>(was.index),
                                          static_cast<std::size_t>(was.row), was.file);
    // The list reloads only if the panel still shows that Directory.
    if (was.index == index_) showDirectory(index_);
    if (done) emit changed();
}

void AttachmentPanel::dragEnterEvent(QDragEnterEvent* event) {
    // Drags are accepted only when files could be added here.
    if (editable() && event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void AttachmentPanel::dropEvent(QDropEvent* event) {
    std::vector<fs::path> files;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile())
            files.emplace_back(url.toLocalFile().toStdString());
    importFiles(files);
    event->acceptProposedAction();
}

}  // namespace qz::app
