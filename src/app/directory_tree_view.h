// The tree view of the Directories: items carry their absolute index;
// a drop is turned into one of the three attach modes and handed to the
// core instead of letting the view move items itself.
#pragma once

#include <QTreeWidget>

#include "tree/book_tree.h"
#include "tree/tree_editor.h"

namespace qz::app {

class DirectoryTreeView : public QTreeWidget {
    Q_OBJECT
  public:
    explicit DirectoryTreeView(QWidget* parent = nullptr);

    // Rebuilds the items from the core tree (names shown in UTF-8).
    void showTree(const tree::BookTree& tree);
    // Absolute index of an item, -1 for none.
    static long indexOf(const QTreeWidgetItem* item);
    QTreeWidgetItem* itemAt(long index) const;
    void selectIndex(long index);
    long currentIndex() const { return indexOf(currentItem()); }

  signals:
    void moveRequested(std::size_t node, std::size_t target, qz::tree::AttachMode mode);
    // Ctrl+click (extend) or Shift+click (range) on a Directory; a plain
    // click reports neither and ends a multi-selection.
    void markRequested(std::size_t index, bool range);
    void plainClick();

  protected:
    void dropEvent(QDropEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    std::vector<QTreeWidgetItem*> items_;
};

}  // namespace qz::app
