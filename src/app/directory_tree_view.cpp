#include "app/directory_tree_view.h"

#include <QDropEvent>
#include <QHeaderView>
#include <QMouseEvent>

#include "text/gbk_codec.h"

namespace qz::app {

DirectoryTreeView::DirectoryTreeView(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::InternalMove);
    setEditTriggers(QAbstractItemView::EditKeyPressed);
}

long DirectoryTreeView::indexOf(const QTreeWidgetItem* item) {
    return item ? item->data(0, Qt::UserRole).toLongLong() : -1;
}

QTreeWidgetItem* DirectoryTreeView::itemAt(long index) const {
    return index >= 0 && static_cast<std::size_t>(index) < items_.size()
               ? items_[static_cast<std::size_t>(index)]
               : nullptr;
}

void DirectoryTreeView::showTree(const tree::BookTree& t) {
    const long keep = currentIndex();
    clear();
    items_.clear();
    items_.reserve(t.main.size());
    std::vector<QTreeWidgetItem*> parents;  // last item at each depth
    for (std::size_t i = 0; i < t.main.size(); ++i) {
        const auto& n = t.main[i];
        auto depth = static_cast<std::size_t>(n.depth);
        parents.resize(std::min(parents.size(), depth));
        QTreeWidgetItem* item =
            parents.empty() ? new QTreeWidgetItem(this) : new QTreeWidgetItem(parents.back());
        item->setText(0, QString::fromStdString(text::gbkToUtf8Lossy(n.name)));
        item->setData(0, Qt::UserRole, static_cast<qlonglong>(i));
        item->setFlags(item->flags() | Qt::ItemIsEditable | Qt::ItemIsDragEnabled |
                       Qt::ItemIsDropEnabled);
        if (t.isMarked(i)) item->setBackground(0, QColor(255, 233, 160));
        if (n.record.autoExpand()) item->setExpanded(true);
        parents.push_back(item);
        items_.push_back(item);
    }
    expandToDepth(0);
    selectIndex(t.current >= 0 ? t.current : keep);
}

void DirectoryTreeView::selectIndex(long index) {
    if (auto* item = itemAt(index)) {
        setCurrentItem(item);
        scrollToItem(item);
    }
}

void DirectoryTreeView::mousePressEvent(QMouseEvent* event) {
    const long index = indexOf(QTreeWidget::itemAt(event->position().toPoint()));
    const auto mods = event->modifiers();
    if (index >= 0 && (mods & (Qt::ControlModifier | Qt::ShiftModifier))) {
        emit markRequested(static_cast<std::size_t>(index), (mods & Qt::ShiftModifier) != 0);
        event->accept();
        return;
    }
    emit plainClick();
    QTreeWidget::mousePressEvent(event);
}

void DirectoryTreeView::dropEvent(QDropEvent* event) {
    const long node = currentIndex();
    QTreeWidgetItem* target = QTreeWidget::itemAt(event->position().toPoint());
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    if (node < 0) return;
    if (!target) {  // below every item
        emit moveRequested(static_cast<std::size_t>(node), 0, tree::AttachMode::Add);
        return;
    }
    // On the label or right of it: last child; on the icon or the indent
    // (above the item's middle, as the indicator shows it): before it.
    const auto mode = dropIndicatorPosition() == QAbstractItemView::AboveItem
                          ? tree::AttachMode::Insert
                          : tree::AttachMode::AddChild;
    emit moveRequested(static_cast<std::size_t>(node), static_cast<std::size_t>(indexOf(target)),
                       mode);
}

}  // namespace qz::app
