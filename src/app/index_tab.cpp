/*
 * Builds the index tab's widgets and wires them together. Typing in the box, or ticking the
 * initials box, reruns the model's type-ahead lookup and selects the row it returns. Return or a
 * click opens the current entry through `openDirectory`, after finding it again by its Directory
 * id in the main tree. `showing()` refreshes the model unless a running job forbids edits; it runs
 * when the tab comes to the front, and also when a Book opens while the tab is visible. The
 * context menu offers the duplicate search only outside reading mode.
 */
#include "app/index_tab.h"

#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

#include "app/gbk_text.h"
#include "app/models/directory_index_model.h"
#include "app/session/book_session.h"

namespace qz::app {

IndexTab::IndexTab(BookSession& session, DirectoryIndexModel& model, QWidget* parent)
    : QWidget(parent), s_(session), model_(&model) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(new QLabel(QStringLiteral("输入要查找的关键字："), this));
    box_ = new QLineEdit(this);
    layout->addWidget(box_);
    initials_ = new QCheckBox(QStringLiteral("启用汉字拼音首字母索引"), this);
    // The initial tick is set before the `toggled` signal is connected, so it does not start a
    // lookup of its own.
    initials_->setChecked(s_.softwareSettings().initialsByDefault());
    layout->addWidget(initials_);
    list_ = new QListView(this);
    // One fixed line height: 30,000 names lay out without measuring each.
    list_->setUniformItemSizes(true);
    list_->setStyleSheet(QStringLiteral("QListView::item { height: 18px; }"));
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setModel(model_);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(list_, 1);

    connect(box_, &QLineEdit::textChanged, this, &IndexTab::typeAhead);
    connect(box_, &QLineEdit::returnPressed, this, &IndexTab::openEntry);
    // Toggling reruns the lookup because the same typed text can lead to another row once initials
    // count.
    connect(initials_, &QCheckBox::toggled, this, &IndexTab::typeAhead);
    // The clicked index is dropped; `openEntry` reads the list's current index, which the click
    // has already made that row.
    connect(list_, &QListView::clicked, this, [this] { openEntry(); });
    connect(list_, &QWidget::customContextMenuRequested, this, &IndexTab::contextMenu);
    // Another Book (its tree announced the change): its names at once when
    // the tab is in front.
    connect(&s_, &BookSession::opened, this, [this] {
        if (!isHidden()) showing();  // the tab in front
    });
}

void IndexTab::showing() {
    // Never while a job may be replacing the tree.
    if (auto* job = s_.job(); job && !job->allowsEdits()) return;
    // When the model was rebuilt, old row numbers now name other entries, so the selection is
    // cleared before the lookup picks a row again.
    if (model_->refresh()) list_->clearSelection();
    typeAhead();
    box_->setFocus();
}

void IndexTab::selectRow(std::size_t row) {
    const QModelIndex item = model_->index(static_cast<int>(row));
    list_->setCurrentIndex(item);
    list_->scrollTo(item);
}

void IndexTab::typeAhead() {
    const auto row =
        model_->entries().typeAhead(toGbkStandIn(box_->text()), initials_->isChecked());
    // With no row returned, the selection stays where it was.
    if (row) selectRow(*row);
}

void IndexTab::openEntry() {
    const auto& entries = model_->entries();
    if (entries.empty()) return;
    // With nothing current, the first row is selected first, so Return on a fresh list opens the
    // first entry.
    if (!list_->currentIndex().isValid()) selectRow(0);
    const auto row = static_cast<std::size_t>(list_->currentIndex().row());
    // A current row at or past the end of the entries opens nothing.
    if (row >= entries.size()) return;
    // By identity: a Directory deleted since the list was made opens nothing.
    const auto index = s_.book().tree().main().indexOf(entries[row].id);
    // Nothing happens when no callback is set; the callback's result is ignored.
    if (index && openDirectory) (void)openDirectory(static_cast<long>(*index));
}

void IndexTab::findDuplicate() {
    const auto& entries = model_->entries();
    if (entries.empty()) return;
    if (!list_->currentIndex().isValid()) selectRow(0);
    // The search starts from the current row and returns the row to select, or nothing when no
    // later pair exists.
    const auto found = entries.nextDuplicate(static_cast<std::size_t>(list_->currentIndex().row()));
    if (found)
        selectRow(*found);
    else
        s_.prompter().message("已没有重复的目录！");
}

void IndexTab::contextMenu(const QPoint& pos) {
    // The author's tool: not in reading mode.
    if (s_.book().readingMode()) return;
    QMenu menu;
    menu.addAction(QStringLiteral("搜索重复目录(&C)"), this, &IndexTab::findDuplicate);
    // `pos` arrives in viewport coordinates, so it is mapped from the viewport; `exec` blocks
    // until the menu closes.
    menu.exec(list_->viewport()->mapToGlobal(pos));
}

}  // namespace qz::app
