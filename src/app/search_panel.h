// The "搜索" tab: the query box, the three search kinds, the options, and
// the three result displays (a single list, a list with paths, a result
// tree). It holds widgets only; SearchController runs the searches.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QWidget>

#include "search/search_job.h"
#include "search/search_options.h"

namespace qz::app {

class SearchPanel : public QWidget {
    Q_OBJECT
  public:
    enum class Display { SingleList = 0, PathList = 1, Tree = 2 };
    explicit SearchPanel(QWidget* parent = nullptr);

    QString query() const { return query_->text(); }
    QLineEdit& queryBox() { return *query_; }
    search::SearchMode mode() const;
    void setMode(search::SearchMode m);
    bool initials() const { return initials_->isChecked(); }
    bool firstHitOnly() const { return firstOnly_->isChecked(); }
    bool underCurrent() const { return under_->isChecked(); }
    QCheckBox& initialsBox() { return *initials_; }
    QCheckBox& firstHitOnlyBox() { return *firstOnly_; }
    QCheckBox& underCurrentBox() { return *under_; }

    Display display() const { return display_; }
    void setDisplay(Display d);
    // What the settings show and hide: content search with its hint and the
    // sub-tree option, the pinyin option, the order box; the hidden boxes
    // leave their room to the others.
    void applyOptions(const search::SearchOptions& o);
    bool orderBoxShown() const { return !order_->isHidden(); }
    QComboBox& orderBox() { return *order_; }
    QLabel& plusHint() { return *hint_; }
    QRadioButton& contentButton() { return *byContent_; }
    // Clears the displayed results.
    void clearResults();
    // A hit added at the end of the shown display: its index, name and the
    // names of its ancestors ("a/b/").
    void addHit(long index, const QString& name, const QString& path);
    // The result tree: a hit with the ancestors it needs, by depth below
    // the scope's first Directory.
    void addTreeHit(long index, const std::vector<std::pair<long, QString>>& ancestors,
                    const QString& name);
    int hitCount() const;
    // The single list in the order box's order.
    void applyOrder();

    QListWidget& singleList() { return *single_; }
    QTreeWidget& pathList() { return *paths_; }
    QTreeWidget& resultTree() { return *tree_; }

  signals:
    void searchRequested();
    // A hit was clicked: its Directory's absolute index.
    void hitChosen(long index);

  private:
    QLineEdit* query_;
    QPushButton* go_;
    QRadioButton* byName_;
    QRadioButton* byContent_;
    QRadioButton* bySummary_;
    QLabel* hint_;
    QCheckBox* initials_;
    QCheckBox* firstOnly_;
    QCheckBox* under_;
    QComboBox* order_;
    QStackedWidget* displays_;
    QListWidget* single_;
    QTreeWidget* paths_;
    QTreeWidget* tree_;
    Display display_ = Display::PathList;
    bool orderAllowed_ = false;  // the order box, beside the single list
};

}  // namespace qz::app
