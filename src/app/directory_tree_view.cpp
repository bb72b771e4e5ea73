/*
 * Shows a DirectoryTreeModel and turns selection, clicks, keys, drags and drops into signals that
 * carry core indices, leaving every change to the tree to whoever receives them. Drags of a
 * Directory are started by hand once a press on a label moves more than 5 pixels vertically. While
 * a drag runs, dragged_ marks it as internal, which is how a move is told apart from files dropped
 * from outside. The drop position picks the attach mode: below all rows is Add, on a label is
 * AddChild, and left of a label is Insert. dragMoveEvent keeps that choice in indicator_ and
 * indicatorRect_, and paintEvent draws it.
 */
#include "app/directory_tree_view.h"

#include <QApplication>
#include <QDrag>
#include <QDragMoveEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

#include "app/models/directory_tree_model.h"

namespace qz::app {

namespace {
// Carries the dragged Directory's IdRole value as decimal text.
const QString kDirectoryMime = QStringLiteral("application/x-qzdoc-directory");
// Only vertical movement counts toward starting a drag.
constexpr int kDragDistance = 5;  // pixels of vertical movement
}  // namespace

// Off any item, the drop adds at top level. On an item, x at or right of the label makes the drop
// a child, and x left of it inserts. With labelLeft 40, x 30 gives Insert.
std::optional<tree::AttachMode> dropModeAt(bool onItem, int x, int labelLeft) {
    if (!onItem) return tree::AttachMode::Add;
    return x >= labelLeft ? tree::AttachMode::AddChild : tree::AttachMode::Insert;
}

DirectoryTreeView::DirectoryTreeView(QWidget* parent) : QTreeView(parent) {
    setHeaderHidden(true);
    setUniformRowHeights(true);
    // The built-in drag is off so that drags start only from a label press or from dragCurrent().
    setDragEnabled(false);  // dragging is ours, see mouseMoveEvent
    setAcceptDrops(true);
    // The drop position is drawn by paintEvent instead.
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DragDrop);
    setAutoScroll(true);
    setEditTriggers(QAbstractItemView::EditKeyPressed);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setContextMenuPolicy(Qt::CustomContextMenu);
    QPalette p = palette();
    p.setColor(QPalette::HighlightedText, Qt::white);  // the selected item in white
    setPalette(p);
}

void DirectoryTreeView::setTreeModel(DirectoryTreeModel* model) {
    model_ = model;
    setModel(model);
}

// Gives -1 when no model is set.
long DirectoryTreeView::currentCoreIndex() const {
    return model_ ? model_->coreIndex(currentIndex()) : -1;
}

// quiet_ stops currentChanged from emitting chosen for this selection made by code. An index the
// model cannot map clears the current item and the selection.
void DirectoryTreeView::selectCore(long i) {
    if (!model_) return;
    const QModelIndex index = model_->indexForCore(i);
    quiet_ = true;
    if (index.isValid()) {
        setCurrentIndex(index);
        scrollTo(index);
    } else {
        selectionModel()->clearCurrentIndex();
        clearSelection();
    }
    quiet_ = false;
}

void DirectoryTreeView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTreeView::currentChanged(current, previous);
    // Qt moves the current item itself when rows go; the core says which
    // Directory is current after an edit, and the controller selects it.
    if (quiet_ || !model_ || model_->changing()) return;
    // Rows removed or moved during model_->changing() also shift the current item, and those moves
    // are kept out of chosen.
    emit chosen(model_->coreIndex(current), model_->coreIndex(previous));
}

// Row left plus icon width plus twice the margin. For a row at x 20 with a 16-pixel icon and a
// focus margin metric of 2, the label starts at 20 + 16 + 2 * 3 = 42.
int DirectoryTreeView::labelLeft(const QModelIndex& index) const {
    const int icon = iconSize().isValid()
                         ? iconSize().width()
                         : style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    return visualRect(index).left() + icon + 2 * margin;
}

// Gives nothing without a model or Directories. Add targets the last Directory, so with 5
// Directories the result is (Add, 4).
std::optional<std::pair<tree::AttachMode, long>> DirectoryTreeView::dropAt(QPoint pos) const {
    if (!model_ || model_->directoryCount() == 0) return std::nullopt;
    const QModelIndex index = indexAt(pos);
    const auto mode = dropModeAt(index.isValid(), pos.x(), index.isValid() ? labelLeft(index) : 0);
    if (!mode) return std::nullopt;
    if (*mode == tree::AttachMode::Add)
        return std::pair{*mode, static_cast<long>(model_->directoryCount()) - 1};
    return std::pair{*mode, model_->coreIndex(index)};
}

void DirectoryTreeView::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    const long core = model_ ? model_->coreIndex(index) : -1;
    const auto mods = event->modifiers();
    // Ctrl or Shift marks the item instead of selecting it, and Qt's handling is skipped so the
    // current item stays as it is.
    if (core >= 0 && (mods & (Qt::ControlModifier | Qt::ShiftModifier))) {
        emit markRequested(core, (mods & Qt::ShiftModifier) != 0);
        event->accept();
        return;
    }
    // Emitted even for a press on empty space, where core is -1.
    emit plainClick(core);
    if (event->button() == Qt::LeftButton && core >= 0 && core == currentCoreIndex())
        emit currentClicked(core);
    pressedAt_.reset();
    // A drag is armed only for a left press on an item's label that mayDrag allows. A press left
    // of the label never starts one.
    if (event->button() == Qt::LeftButton && core >= 0 && pos.x() >= labelLeft(index) && mayDrag &&
        mayDrag(core)) {
        pressedAt_ = pos;
        pressed_ = index;
    }
    QTreeView::mousePressEvent(event);
    selectCurrentOnly();
}

void DirectoryTreeView::mouseMoveEvent(QMouseEvent* event) {
    // Starting the drag clears pressedAt_, so one press starts at most one drag.
    if (pressedAt_ && (event->buttons() & Qt::LeftButton) &&
        std::abs(event->position().toPoint().y() - pressedAt_->y()) > kDragDistance &&
        pressed_.isValid()) {
        pressedAt_.reset();
        startDrag(pressed_);
        return;
    }
    if (pressedAt_) return;  // no rubber band or selection drag while a drag may start
    QTreeView::mouseMoveEvent(event);
    selectCurrentOnly();
}

void DirectoryTreeView::mouseReleaseEvent(QMouseEvent* event) {
    // Any release disarms a pending drag.
    pressedAt_.reset();
    QTreeView::mouseReleaseEvent(event);
    selectCurrentOnly();
}

void DirectoryTreeView::selectCurrentOnly() {
    // Qt makes the clicked item current first and selects it afterwards; a
    // choice refused in between (取消 on leaving an edited Page) put the
    // current item back, and the highlight must follow it there.
    const QModelIndex current = currentIndex();
    if (!current.isValid() || !selectionModel()) return;
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    if (selected.size() == 1 && selected.first() == current) return;
    selectionModel()->select(current, QItemSelectionModel::ClearAndSelect);
}

void DirectoryTreeView::keyPressEvent(QKeyEvent* event) {
    // Keys are taken over only outside editing, so the item editor still receives Delete, Insert
    // and F2.
    if (state() != EditingState) {
        if (event->key() == Qt::Key_Delete) {
            emit deletePressed();
            return;
        }
        if (event->key() == Qt::Key_Insert) {
            emit insertPressed();
            return;
        }
        if (event->key() == Qt::Key_F2 && event->modifiers() == Qt::NoModifier) {
            emit renamePressed();
            return;
        }
        // The desktop's other key for the context menu (the Menu key
        // arrives as a context-menu event), at the current item.
        if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
            const QRect item = visualRect(currentIndex());
            // With no current item, the menu is requested at the viewport origin.
            emit customContextMenuRequested(item.isValid() ? item.center() : QPoint(0, 0));
            return;
        }
    }
    QTreeView::keyPressEvent(event);
}

// Starts the same drag as the mouse would for the current item, under the same mayDrag rule.
void DirectoryTreeView::dragCurrent() {
    const QModelIndex index = currentIndex();
    if (!index.isValid() || !mayDrag || !mayDrag(model_->coreIndex(index))) return;
    startDrag(index);
}

// exec() runs the drag to its end. dragged_ is set throughout, so acceptsDrag and dropEvent treat
// it as a move, and it is reset afterwards so later drags from outside count as files.
void DirectoryTreeView::startDrag(const QModelIndex& index) {
    dragged_ = index;
    auto* mime = new QMimeData;
    mime->setData(kDirectoryMime,
                  QByteArray::number(index.data(DirectoryTreeModel::IdRole).toULongLong()));
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->setPixmap(index.data(Qt::DecorationRole).value<QIcon>().pixmap(16, 16));
    drag->exec(Qt::MoveAction);
    dragged_ = QPersistentModelIndex();
    clearIndicator();
}

void DirectoryTreeView::clearIndicator() {
    indicator_.reset();
    indicatorRect_ = QRect();
    viewport()->update();
}

namespace {

// Local files and folders a drag from the desktop carries.
QStringList droppedPaths(const QMimeData* mime) {
    QStringList paths;
    if (!mime->hasUrls()) return paths;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    return paths;
}

}  // namespace

// The view's own drag needs the Directory type. Files from outside are taken only when no internal
// drag runs, mayDropFiles agrees and at least one URL is local.
bool DirectoryTreeView::acceptsDrag(const QMimeData* mime) const {
    if (dragged_.isValid() && mime->hasFormat(kDirectoryMime)) return true;
    return !dragged_.isValid() && mayDropFiles && mayDropFiles() && !droppedPaths(mime).isEmpty();
}

void DirectoryTreeView::dragEnterEvent(QDragEnterEvent* event) {
    if (acceptsDrag(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void DirectoryTreeView::dragMoveEvent(QDragMoveEvent* event) {
    if (!acceptsDrag(event->mimeData())) {
        event->ignore();
        return;
    }
    // Files are copied in and Directories moved, which sets the drop action given below.
    const bool files = !dragged_.isValid();
    QTreeView::dragMoveEvent(event);  // auto-scroll near the edges
    const QPoint pos = event->position().toPoint();
    indicator_ = dropAt(pos);
    indicatorRect_ = QRect();
    if (indicator_) {
        const QModelIndex index = indexAt(pos);
        if (indicator_->first == tree::AttachMode::AddChild) {
            // AddChild frames the label part of the row, trimmed by one pixel so the rectangle
            // stays inside it.
            indicatorRect_ =
                visualRect(index).adjusted(labelLeft(index) - visualRect(index).left(), 0, -1, -1);
        } else if (indicator_->first == tree::AttachMode::Insert) {
            const QRect r = visualRect(index);
            // A zero-height rectangle at the row top, which paintEvent draws as a line.
            indicatorRect_ = QRect(r.left(), r.top(), viewport()->width() - r.left(), 0);
        } else {
            // Below the last row shown.
            QModelIndex last = model_->index(model_->rowCount() - 1, 0);
            // Goes down to the last visible descendant, so the line lies under the lowest row on
            // screen.
            while (isExpanded(last) && model_->rowCount(last) > 0)
                last = model_->index(model_->rowCount(last) - 1, 0, last);
            const QRect r = visualRect(last);
            indicatorRect_ = QRect(r.left(), r.bottom() + 1, viewport()->width() - r.left(), 0);
        }
    }
    viewport()->update();
    event->setDropAction(files ? Qt::CopyAction : Qt::MoveAction);
    event->accept();
}

void DirectoryTreeView::dragLeaveEvent(QDragLeaveEvent* event) {
    clearIndicator();
    QTreeView::dragLeaveEvent(event);
}

void DirectoryTreeView::dropEvent(QDropEvent* event) {
    // The target is taken before clearIndicator(), which only resets the drawn state.
    const auto target = dropAt(event->position().toPoint());
    if (!dragged_.isValid()) {
        const QStringList paths = droppedPaths(event->mimeData());
        clearIndicator();
        if (paths.isEmpty() || !mayDropFiles || !mayDropFiles()) {
            event->ignore();
            return;
        }
        // The event is accepted before filesDropped is emitted. A drop outside all rows of an
        // empty tree gives -1 with Add.
        event->setDropAction(Qt::CopyAction);
        event->accept();
        // An empty tree takes them at its top level.
        if (!target)
            emit filesDropped(paths, -1, tree::AttachMode::Add);
        else
            emit filesDropped(paths, target->second, target->first);
        return;
    }
    // dragged_ is still valid here, because startDrag's exec() has not returned yet.
    const long node = model_ ? model_->coreIndex(dragged_) : -1;
    clearIndicator();
    event->setDropAction(Qt::MoveAction);
    event->accept();
    if (!target || node < 0) return;
    // On itself: nothing happens.
    if (target->second == node && target->first != tree::AttachMode::Add) return;
    // Add on the dragged node itself still gets through, since Add names the last Directory and
    // not the row under the cursor.
    emit moveRequested(node, target->second, target->first);
}

void DirectoryTreeView::paintEvent(QPaintEvent* event) {
    QTreeView::paintEvent(event);
    // Insert and Add rectangles have zero height but nonzero width, so isNull() is false for them
    // and they are drawn as lines.
    if (!indicator_ || indicatorRect_.isNull()) return;
    QPainter p(viewport());
    p.setPen(QPen(palette().color(QPalette::Highlight), 2));
    if (indicator_->first == tree::AttachMode::AddChild)
        p.drawRect(indicatorRect_);
    else
        p.drawLine(indicatorRect_.topLeft(), indicatorRect_.topRight());
}

}  // namespace qz::app
