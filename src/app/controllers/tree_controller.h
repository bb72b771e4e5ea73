// The Directory commands of the window: adding, renaming, deleting to the
// recycle bin and back, moving by drag and drop, sorting, expanding,
// counting, jumping, the properties panel and the summary. Each calls the
// core; the tree's models follow the core's change notices, and the
// controller then selects the Directory the core made current and shows it
// once.
#pragma once

#include <QAction>
#include <QMenu>
#include <QObject>
#include <QToolBar>
#include <functional>
#include <memory>

#include "tree/tree_editor.h"

namespace qz::app {

class AttachmentPanel;
class BookSession;
class DirectoryTreeView;
class DirectoryTreeModel;
class TreeIcons;

class TreeController : public QObject {
    Q_OBJECT
  public:
    TreeController(BookSession& session, DirectoryTreeView& view, AttachmentPanel& attachments,
                   QWidget& window);
    ~TreeController() override;

    void fillMenu(QMenu& menu);
    // The "更多目录操作" sub-menu of the Directory commands (after fillMenu).
    QMenu& moreCommands() { return *more_; }
    void fillToolBar(QToolBar& bar);

    // A Book was opened or made: expand what it asks, select and show its
    // current Directory.
    void showBook();
    // The tree is about to be replaced off the GUI thread (opening): the
    // models let go of it until showBook.
    void detachModels();

    // Checks run before another Directory is shown, in this order: the
    // Directory password, then keeping the edits of the Page being left.
    // Either may refuse (false keeps the previous Directory). The edits
    // may not be at hand yet: then `retry` runs once they are.
    std::function<bool(long index)> passwordCheck;
    std::function<bool(long leaving, std::function<void()> retry)> keepEdits;
    // "目录跳转" opens this panel when set (else it asks for the number).
    std::function<void()> openJumpPanel;

    // The software setting: a chosen Directory opens its sub-tree.
    void setAutoExpand(bool on) { autoExpand_ = on; }

    // Shows Directory `index` as a click in the tree would: the checks
    // before leaving the Page shown apply.
    void select(long index);
    void add(tree::AddMode mode);
    void rename();
    void remove();
    void showBin();
    void sort(bool descending);
    void counts();
    void jump();
    void properties();
    void batchRename();
    void move(long node, long target, tree::AttachMode mode);

    DirectoryTreeModel& mainModel() { return *mainModel_; }
    DirectoryTreeModel& binModel() { return *binModel_; }
    TreeIcons& icons() { return *icons_; }

    // After an edit: select the Directory the core made current, show it.
    void afterEdit();

  private:
    tree::TreeEditor editor();
    bool editing() const;
    // In reading mode: tells the user the Book may not be changed (true).
    bool refusedForReading();
    void choose(long index, long previous, bool passwordChecked = false);
    void rename(long index, const QString& name);
    void contextMenu(const QPoint& pos);
    void updateBinFace();

    BookSession& s_;
    DirectoryTreeView& view_;
    AttachmentPanel& attachments_;
    QWidget& parent_;
    std::unique_ptr<TreeIcons> icons_;
    std::unique_ptr<DirectoryTreeModel> mainModel_;
    std::unique_ptr<DirectoryTreeModel> binModel_;
    QMenu* commands_ = nullptr;  // the menu's Directory commands, also the context menu
    QMenu* more_ = nullptr;      // "更多目录操作"
    QAction* binAction_ = nullptr;
    bool detached_ = false;
    bool autoExpand_ = false;
};

}  // namespace qz::app
