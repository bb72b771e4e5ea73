/*
 * Builds the search tab's widgets and turns a click in any result display into hitChosen with a
 * Directory's index. The three displays sit in a QStackedWidget in the order of the Display enum's
 * values, so setDisplay selects a page by the enum value. The single list and the result tree hold
 * the index under kIndexRole; the path list holds it as the text of a hidden first column.
 * applyOptions decides what is shown and whether the order box is allowed, and setDisplay applies
 * that.
 */
#include "app/search_panel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

namespace qz::app {

namespace {
// Item data role that holds a hit's Directory index in the single list and the result tree.
constexpr int kIndexRole = Qt::UserRole + 1;
}

SearchPanel::SearchPanel(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* row = new QHBoxLayout;
    query_ = new QLineEdit(this);
    go_ = new QPushButton(QStringLiteral("搜索"), this);
    row->addWidget(query_, 1);
    row->addWidget(go_);
    layout->addLayout(row);

    auto* kinds = new QHBoxLayout;
    byName_ = new QRadioButton(QStringLiteral("目录搜索"), this);
    byContent_ = new QRadioButton(QStringLiteral("内容搜索"), this);
    bySummary_ = new QRadioButton(QStringLiteral("摘要搜索"), this);
    byName_->setChecked(true);
    for (auto* b : {byName_, byContent_, bySummary_}) kinds->addWidget(b);
    layout->addLayout(kinds);
    hint_ = new QLabel(QStringLiteral("(用+表示查找几个关键词)"), this);
    layout->addWidget(hint_);
    initials_ = new QCheckBox(QStringLiteral("启用汉字拼音首字母搜索"), this);
    firstOnly_ = new QCheckBox(QStringLiteral("搜索到一项止"), this);
    // Starts disabled because name search is checked. The toggled connection enables it only while
    // content search is checked.
    firstOnly_->setEnabled(false);
    under_ = new QCheckBox(QStringLiteral("搜索当前目录及子目录内容"), this);
    for (auto* b : {initials_, firstOnly_, under_}) layout->addWidget(b);
    order_ = new QComboBox(this);
    order_->addItems({QStringLiteral("降序"), QStringLiteral("升序")});
    order_->setPlaceholderText(QStringLiteral("排序"));
    order_->setCurrentIndex(-1);  // tree order until one is chosen
    order_->setVisible(false);
    layout->addWidget(order_);

    displays_ = new QStackedWidget(this);
    single_ = new QListWidget(displays_);
    paths_ = new QTreeWidget(displays_);
    paths_->setRootIsDecorated(false);
    paths_->setHeaderLabels(
        {QStringLiteral("序号"), QStringLiteral("名称"), QStringLiteral("路径")});
    // The hidden column holds the index as text, which is read back on click.
    paths_->setColumnHidden(0, true);
    paths_->setColumnWidth(1, 140);
    paths_->setToolTip(QStringLiteral("单击显示"));
    paths_->setUniformRowHeights(true);
    tree_ = new QTreeWidget(displays_);
    tree_->setHeaderHidden(true);
    tree_->setUniformRowHeights(true);
    // Insertion order must match the Display values 0, 1 and 2, because setDisplay uses the value
    // as the page index.
    for (QWidget* w : {static_cast<QWidget*>(single_), static_cast<QWidget*>(paths_),
                       static_cast<QWidget*>(tree_)})
        displays_->addWidget(w);
    displays_->setCurrentWidget(paths_);
    layout->addWidget(displays_, 1);

    connect(go_, &QPushButton::clicked, this, &SearchPanel::searchRequested);
    connect(query_, &QLineEdit::returnPressed, this, &SearchPanel::searchRequested);
    connect(byContent_, &QRadioButton::toggled, firstOnly_, &QCheckBox::setEnabled);
    // Fires only when the selected index changes, so choosing the same order again does not
    // re-apply it.
    connect(order_, &QComboBox::currentIndexChanged, this, [this] { applyOrder(); });
    connect(single_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { emit hitChosen(item->data(kIndexRole).toLongLong()); });
    connect(paths_, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { emit hitChosen(item->text(0).toLong()); });
    connect(tree_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        emit hitChosen(item->data(0, kIndexRole).toLongLong());
    });
}

search::SearchMode SearchPanel::mode() const {
    if (byContent_->isChecked()) return search::SearchMode::Content;
    if (bySummary_->isChecked()) return search::SearchMode::Summary;
    return search::SearchMode::Name;
}

void SearchPanel::setMode(search::SearchMode m) {
    (m == search::SearchMode::Content   ? byContent_
     : m == search::SearchMode::Summary ? bySummary_
                                        : byName_)
        ->setChecked(true);
}

void SearchPanel::setDisplay(Display d) {
    display_ = d;
    displays_->setCurrentIndex(static_cast<int>(d));
    // The order box is shown only beside the single list, and only when the options allow it.
    order_->setVisible(orderAllowed_ && d == Display::SingleList);
}

void SearchPanel::applyOptions(const search::SearchOptions& o) {
    const bool content = !o.noContentSearch;
    byContent_->setVisible(content);
    under_->setVisible(content);
    firstOnly_->setVisible(content);
    hint_->setVisible(content && !o.plusIsPlain);
    // With content search hidden, name search is checked instead, so a hidden kind never stays
    // selected.
    if (!content) setMode(search::SearchMode::Name);
    initials_->setVisible(!o.noInitialsOption);
    // Must be set before setDisplay, which reads it.
    orderAllowed_ = o.orderBox && !o.noInitialsOption;
    setDisplay(o.display == search::SearchOptions::Display::Tree         ? Display::Tree
               : o.display == search::SearchOptions::Display::SingleList ? Display::SingleList
                                                                         : Display::PathList);
}

void SearchPanel::clearResults() {
    single_->clear();
    // Sorting is turned off so new hits are listed in arrival order until applyOrder runs.
    single_->setSortingEnabled(false);
    paths_->clear();
    tree_->clear();
}

void SearchPanel::addHit(long index, const QString& name, const QString& path) {
    if (display_ == Display::SingleList) {
        auto* item = new QListWidgetItem(name, single_);
        item->setData(kIndexRole, static_cast<qlonglong>(index));
    } else {
        new QTreeWidgetItem(paths_, {QString::number(index), name, path});
    }
}

void SearchPanel::addTreeHit(long index, const std::vector<std::pair<long, QString>>& ancestors,
                             const QString& name) {
    // Walk down from the top, reusing the nodes already there.
    QTreeWidgetItem* parent = nullptr;
    // Looks through the current level's children from the last to the first, matching by stored
    // index rather than by text.
    auto childWith = [&](long i) -> QTreeWidgetItem* {
        const int n = parent ? parent->childCount() : tree_->topLevelItemCount();
        for (int k = n - 1; k >= 0; --k) {
            auto* c = parent ? parent->child(k) : tree_->topLevelItem(k);
            if (c->data(0, kIndexRole).toLongLong() == i) return c;
        }
        return nullptr;
    };
    auto add = [&](long i, const QString& text) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree_);
        item->setText(0, text);
        item->setData(0, kIndexRole, static_cast<qlonglong>(i));
        return item;
    };
    // For ancestors (3,"a"),(7,"b") and index 9, the first call builds a→b→9. A later hit 12 with
    // the same ancestors reuses a and b and adds 12 under b.
    for (const auto& [i, text] : ancestors) {
        auto* existing = childWith(i);
        parent = existing ? existing : add(i, text);
        parent->setExpanded(true);
    }
    // A hit already present under its parent is not added twice.
    if (!childWith(index)) add(index, name);
}

int SearchPanel::hitCount() const {
    switch (display_) {
        case Display::SingleList:
            return single_->count();
        case Display::PathList:
            return paths_->topLevelItemCount();
        case Display::Tree:
            // For the tree, only top-level nodes are counted.
            return tree_->topLevelItemCount();
    }
    return 0;
}

void SearchPanel::applyOrder() {
    if (order_->currentIndex() < 0) return;
    // Index 1 sorts the list ascending by item text.
    if (order_->currentIndex() == 1) {
        single_->setSortingEnabled(true);
        single_->sortItems(Qt::AscendingOrder);
        return;
    }
    // "降序": the lines written back in reverse order, unsorted.
    single_->setSortingEnabled(false);
    QList<QListWidgetItem*> items;
    while (single_->count()) items.prepend(single_->takeItem(0));
    for (auto* item : items) single_->addItem(item);
}

}  // namespace qz::app
