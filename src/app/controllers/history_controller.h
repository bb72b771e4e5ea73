// Moving between Directories other than by clicking the tree: back and
// forward through the history, the previous, next and first Directory, the
// jump by number and the reader's Space and Enter keys.
//
// Every Directory the session announces as shown is recorded here (tree
// clicks, search hits, links, the index, bookmarks), so a new way of
// showing one needs nothing more than showDirectory() or the session's
// announceCurrent. Entries are Directory identities: an edit of the tree
// never makes back open another Directory.
#pragma once

#include <QLineEdit>
#include <QObject>
#include <QWidget>
#include <filesystem>

#include "tree/navigation_history.h"

class QAction;
class QMenu;
class QTabWidget;
class QToolBar;

namespace qz::app {

class BookSession;
class DirectoryTreeView;
class TreeController;

class HistoryController : public QObject {
    Q_OBJECT
  public:
    HistoryController(BookSession& session, TreeController& trees, DirectoryTreeView& view,
                      QTabWidget& leftTabs, QWidget& window);
    ~HistoryController() override;

    // Shows Directory `absolute` (main tree, then hidden tree) on the
    // reader's request: its password is asked, the edits of the Page left
    // are kept, the tree follows, and the history records it. False when
    // refused or out of range.
    bool showDirectory(long absolute);

    void back();
    void forward();
    void previous();
    void next();
    void first();
    // "目录跳转": the number panel over the tree.
    void openJumpPanel();
    // Directory number `typed` (from 1); anything else is ignored.
    void jumpTo(const QString& typed);

    void fillMenu(QMenu& menu);
    void fillToolBar(QToolBar& bar);
    // The tool bar's "上页" and "下页" (null before fillToolBar).
    QAction* previousAction() const { return previousAction_; }
    QAction* nextAction() const { return nextAction_; }
    // The jump panel, placed by the window above the left tabs.
    QWidget& jumpPanel() { return *jumpPanel_; }

    const tree::NavigationHistory& history() const { return history_; }

  protected:
    // Space and Enter turn Directories in reading mode.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool mayShow() const;
    void record(long absolute);
    // Shows a history entry without recording it again.
    void replay(std::optional<tree::DirectoryId> entry);
    bool readerKeysApply(QObject* watched) const;

    BookSession& s_;
    TreeController& trees_;
    DirectoryTreeView& view_;
    QTabWidget& leftTabs_;
    QWidget& window_;
    tree::NavigationHistory history_;
    std::filesystem::path bookFolder_;  // the work folder of the Book the history is of
    bool replaying_ = false;
    QWidget* jumpPanel_ = nullptr;
    QLineEdit* jumpNumber_ = nullptr;
    QAction* previousAction_ = nullptr;
    QAction* nextAction_ = nullptr;
};

}  // namespace qz::app
