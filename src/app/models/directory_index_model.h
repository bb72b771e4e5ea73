// The index tab's list: one row per Directory of the main tree that has a
// Page, sorted by name. The rows are a copy kept until the tree announces
// a change of names or shape; refresh() then rebuilds them, once.
#pragma once

#include <QAbstractListModel>
#include <atomic>

#include "search/directory_index.h"
#include "tree/book_tree.h"

namespace qz::app {

class DirectoryIndexModel : public QAbstractListModel, private tree::TreeListener {
    Q_OBJECT
  public:
    explicit DirectoryIndexModel(tree::BookTree& tree, QObject* parent = nullptr);
    ~DirectoryIndexModel() override;

    // Rebuilds the rows when the tree changed since the last time (true then).
    bool refresh();
    // The rows are out of date (another Book is open, say).
    void markStale() { stale_ = true; }
    bool stale() const { return stale_; }

    const search::DirectoryIndex& entries() const { return index_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

  private:
    // May come from the worker that opens a Book: only the mark is set.
    void changed(const tree::TreeChange& change) override;

    tree::BookTree& tree_;
    search::DirectoryIndex index_;
    std::atomic<bool> stale_{true};
};

}  // namespace qz::app
