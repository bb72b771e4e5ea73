// The tree of Directories on screen: a QTreeView over a DirectoryTreeModel
// with uniform rows. Dragging is its own: it starts after 5 pixels of
// vertical movement from a press on a Directory that may move, and where
// the pointer is relative to the item under it decides how the Directory
// lands; the indicator drawn during the drag shows exactly that. The view
// moves nothing itself: it asks, and the core's notices move the rows.
#pragma once

#include <QMimeData>
#include <QPersistentModelIndex>
#include <QTreeView>
#include <functional>
#include <optional>

#include "tree/tree_editor.h"

namespace qz::app {

class DirectoryTreeModel;

// Where a drop lands. `labelLeft` is where the item's label starts (after
// its icon); left of it lie the icon, the indent and the expand button.
std::optional<tree::AttachMode> dropModeAt(bool onItem, int x, int labelLeft);

class DirectoryTreeView : public QTreeView {
    Q_OBJECT
  public:
    explicit DirectoryTreeView(QWidget* parent = nullptr);

    void setTreeModel(DirectoryTreeModel* model);
    DirectoryTreeModel* treeModel() const { return model_; }

    // Whether a Directory may be dragged now (edit mode, not hidden).
    std::function<bool(long coreIndex)> mayDrag;
    // Whether files from the desktop may be dropped to import them.
    std::function<bool()> mayDropFiles;

    // The core index of the current item, -1 for none.
    long currentCoreIndex() const;
    // Makes the Directory at core index `i` current and visible, without
    // reporting it as the user's choice.
    void selectCore(long i);
    // Starts dragging the current Directory (the menu's move command).
    void dragCurrent();
    // Where a drop at `pos` (viewport coordinates) would land: the mode and
    // the core index of the target (for Add: the last Directory).
    std::optional<std::pair<tree::AttachMode, long>> dropAt(QPoint pos) const;
    // Label-start of the item at `index`, in viewport coordinates.
    int labelLeft(const QModelIndex& index) const;

  signals:
    // The user chose another Directory (not sent by selectCore).
    void chosen(long coreIndex, long previousCoreIndex);
    void moveRequested(long node, long target, qz::tree::AttachMode mode);
    // Files or folders from the desktop dropped where `mode` says relative
    // to `target` (-1: an empty tree).
    void filesDropped(const QStringList& paths, long target, qz::tree::AttachMode mode);
    // Ctrl+click (extend) or Shift+click (range); a plain click sends
    // plainClick and ends a multi-selection.
    void markRequested(long coreIndex, bool range);
    void plainClick(long coreIndex);
    // A left click on the current Directory (no other is chosen).
    void currentClicked(long coreIndex);
    void deletePressed();
    void insertPressed();
    // F2: the current Directory's name is to be edited.
    void renamePressed();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

  private:
    bool acceptsDrag(const QMimeData* mime) const;
    void startDrag(const QModelIndex& index);
    void clearIndicator();
    // The highlight on the current item alone.
    void selectCurrentOnly();

    DirectoryTreeModel* model_ = nullptr;
    bool quiet_ = false;  // selectCore is moving the current item
    std::optional<QPoint> pressedAt_;
    QPersistentModelIndex pressed_;
    QPersistentModelIndex dragged_;
    std::optional<std::pair<tree::AttachMode, long>> indicator_;
    QRect indicatorRect_;
};

}  // namespace qz::app
