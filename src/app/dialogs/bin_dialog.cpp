/*
 * A dialog over the recycle-bin tree model with four buttons. Each button forwards to one of the
 * callables in Actions. The model is shown read-only, and the buttons never change it directly.
 */
#include "app/dialogs/bin_dialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "app/models/directory_tree_model.h"

namespace qz::app {

BinDialog::BinDialog(DirectoryTreeModel& bin, Actions actions, QWidget* parent)
    : QDialog(parent), bin_(bin) {
    setWindowTitle(QStringLiteral("回收站"));
    resize(360, 420);
    auto* layout = new QVBoxLayout(this);
    view_ = new QTreeView(this);
    view_->setHeaderHidden(true);
    view_->setUniformRowHeights(true);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setModel(&bin_);
    layout->addWidget(view_);
    auto* buttons = new QHBoxLayout;
    // Each button is given its caption as its object name, so it can be found by that caption; the
    // click only runs the stored action.
    auto add = [&](const QString& caption, std::function<void()> action) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(caption);
        connect(b, &QPushButton::clicked, this, [action] { action(); });
        buttons->addWidget(b);
    };
    // An action that is empty, or a restore or purge with no row selected, makes the click do
    // nothing.
    add(QStringLiteral("还原"), [this, a = actions.restore] {
        if (long i = selected(); i >= 0 && a) a(i);
    });
    add(QStringLiteral("全部还原"), [a = actions.restoreAll] {
        if (a) a();
    });
    add(QStringLiteral("删除"), [this, a = actions.purge] {
        if (long i = selected(); i >= 0 && a) a(i);
    });
    add(QStringLiteral("清空"), [a = actions.emptyBin] {
        if (a) a();
    });
    layout->addLayout(buttons);
}

// Maps the view's current index to the model's own entry number through coreIndex.
long BinDialog::selected() const {
    return bin_.coreIndex(view_->currentIndex());
}

}  // namespace qz::app
