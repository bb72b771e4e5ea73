// The Directory commands of the window: adding, renaming, deleting to the
// recycle bin and back, moving by drag and drop, sorting, expanding,
// counting, jumping and the properties panel. Each calls the core.
#pragma once

#include <QMenu>
#include <QObject>
#include <QToolBar>

#include "tree/tree_editor.h"

namespace qz::app {

class MainWindow;

class TreeController : public QObject {
    Q_OBJECT
  public:
    explicit TreeController(MainWindow& window);

    void fillMenu(QMenu& menu);
    void fillToolBar(QToolBar& bar);
    // Shows the core's tree again (after any change).
    void refresh();

    void add(tree::AddMode mode);
    void rename();
    void remove();
    void showBin();
    void sort(bool descending);
    void counts();
    void jump();
    void properties();
    void batchRename();
    void move(std::size_t node, std::size_t target, tree::AttachMode mode);

  private:
    tree::TreeEditor editor();
    // Reports a refusal that carries a message the core did not show.
    void report(const Status& s);

    MainWindow& w_;
    bool refreshing_ = false;
};

}  // namespace qz::app
