/*
 * Holds a copy of the main tree's Directory index for a list view. Tree notices, which may arrive
 * from another thread, only set an atomic stale mark; refresh() then rebuilds the copy inside a
 * model reset, so views never read half-rebuilt rows.
 */
#include "app/models/directory_index_model.h"

#include "app/gbk_text.h"

namespace qz::app {

DirectoryIndexModel::DirectoryIndexModel(tree::BookTree& tree, QObject* parent)
    : QAbstractListModel(parent), tree_(tree) {
    tree_.addListener(this);
}

DirectoryIndexModel::~DirectoryIndexModel() {
    tree_.removeListener(this);
}

void DirectoryIndexModel::changed(const tree::TreeChange& change) {
    // Names, Page lengths and shape of the main tree; the current Directory
    // and the bin do not show here.
    if (change.kind == tree::TreeChange::Kind::CurrentChanged) return;
    if (change.part == tree::TreePart::Bin) return;
    stale_ = true;
}

bool DirectoryIndexModel::refresh() {
    if (!stale_) return false;
    beginResetModel();
    // Cleared before the rebuild: a notice arriving during it marks the rows stale again instead
    // of being lost.
    stale_ = false;
    index_.rebuild(tree_.main());
    endResetModel();
    return true;
}

int DirectoryIndexModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(index_.size());
}

QVariant DirectoryIndexModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() ||
        static_cast<std::size_t>(index.row()) >= index_.size())
        return {};
    return fromGbk(index_[static_cast<std::size_t>(index.row())].name);
}

}  // namespace qz::app
