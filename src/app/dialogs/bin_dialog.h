// The recycle bin: its Directories (with their sub-trees) in a tree view
// over the bin's own model, and the four buttons "还原", "全部还原", "删除"
// and "清空". Each button calls the core; the model follows its notices.
#pragma once

#include <QDialog>
#include <functional>

class QTreeView;

namespace qz::app {

class DirectoryTreeModel;

class BinDialog : public QDialog {
    Q_OBJECT
  public:
    struct Actions {
        std::function<void(long binIndex)> restore, purge;
        std::function<void()> restoreAll, emptyBin;
    };
    BinDialog(DirectoryTreeModel& bin, Actions actions, QWidget* parent = nullptr);

    // The bin entry chosen, -1 for none.
    long selected() const;
    QTreeView* view() const { return view_; }

  private:
    DirectoryTreeModel& bin_;
    QTreeView* view_;
};

}  // namespace qz::app
