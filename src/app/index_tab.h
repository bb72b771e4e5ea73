// The left panel's "索引" tab: the Directories with a Page in name order,
// a type-ahead box that lands on the line sharing the longest typed prefix
// (by pinyin initials too, when ticked) and the search for names that
// occur twice.
#pragma once

#include <QCheckBox>
#include <QLineEdit>
#include <QListView>
#include <QWidget>
#include <functional>

namespace qz::app {

class BookSession;
class DirectoryIndexModel;

class IndexTab : public QWidget {
    Q_OBJECT
  public:
    // `model` outlives the tab's use of it (the window owns both).
    IndexTab(BookSession& session, DirectoryIndexModel& model, QWidget* parent = nullptr);

    // Shows the main-tree Directory `index` on the reader's request.
    std::function<bool(long index)> openDirectory;

    // The tab came to the front: the list is rebuilt when the tree changed,
    // the typed text is looked up again and the box takes the keys.
    void showing();
    // Selects the line the typed text leads to.
    void typeAhead();
    // Shows the selected line's Directory (the first line's when none).
    void openEntry();
    // "搜索重复目录(&C)": selects the second line of the next equal pair.
    void findDuplicate();

    DirectoryIndexModel& model() { return *model_; }
    QLineEdit& box() { return *box_; }
    QCheckBox& initials() { return *initials_; }
    QListView& list() { return *list_; }

  private:
    void contextMenu(const QPoint& pos);
    void selectRow(std::size_t row);

    BookSession& s_;
    DirectoryIndexModel* model_;
    QLineEdit* box_;
    QCheckBox* initials_;
    QListView* list_;
};

}  // namespace qz::app
