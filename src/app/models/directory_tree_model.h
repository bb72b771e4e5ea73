// A Qt model over one part of the core's Directory tree (the main tree or
// the recycle bin). The core keeps its tree as a pre-order vector, where a
// node's parent and row cost a scan; the model keeps a small mirror of the
// shape (parent, children, row per Directory id) so that index() and
// parent() are O(1), and follows the core's change notices with row
// inserts, removes and moves, and a layout change for edits of the whole
// tree. Expansion and selection live in persistent indexes, which survive
// every edit; the view is never rebuilt.
#pragma once

#include <QAbstractItemModel>
#include <QFont>
#include <memory>
#include <unordered_map>
#include <vector>

#include "tree/book_tree.h"
#include "tree/tree_change.h"

namespace qz::app {

class TreeIcons;

class DirectoryTreeModel : public QAbstractItemModel, public tree::TreeListener {
    Q_OBJECT
  public:
    // The core index of a Directory (for the main tree: its absolute index).
    static constexpr int IndexRole = Qt::UserRole + 1;
    static constexpr int IdRole = Qt::UserRole + 2;

    DirectoryTreeModel(tree::BookTree& tree, tree::TreePart part, TreeIcons* icons,
                       QObject* parent = nullptr);
    ~DirectoryTreeModel() override;

    // Names may be edited in place (edit mode); an edit is handed to
    // `renameRequested`, the core renames and tells the model.
    void setEditable(bool on) { editable_ = on; }
    // Lets go of the core's tree while it is replaced off the GUI thread
    // (the model shows nothing meanwhile), and takes it up again.
    void detach();
    void attach();
    // The font of items that set no size of their own.
    void setBaseFont(const QFont& font) { baseFont_ = font; }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The model index of the Directory at core index `i` (invalid if none).
    QModelIndex indexForCore(long i) const;
    // The core index of `index`, -1 for the invalid index.
    long coreIndex(const QModelIndex& index) const;
    // Directories in this part of the core's tree.
    std::size_t directoryCount() const { return nodes().size(); }
    // True while the core's tree is between the two halves of a change: the
    // model's rows and the core's nodes may disagree then.
    bool changing() const { return changing_; }

    // TreeListener
    void aboutToChange(const tree::TreeChange& c) override;
    void changed(const tree::TreeChange& c) override;

  signals:
    void renameRequested(long coreIndex, const QString& name);

  private:
    struct Node {
        tree::DirectoryId id = 0;
        Node* parent = nullptr;
        std::vector<Node*> children;
        int row = 0;
        mutable long at = -1;  // core index, valid while !indexesStale_
    };

    const tree::DirectoryTree& nodes() const { return tree_.part(part_); }
    Node* nodeOf(const QModelIndex& index) const;
    Node* nodeById(tree::DirectoryId id) const;
    QModelIndex indexOf(Node* n) const;
    void refreshIndexes() const;
    static void renumber(Node* parent, std::size_t from);
    // Makes mirror nodes for the core sub-tree at `i` (reusing none);
    // returns the root and moves `i` past the sub-tree.
    Node* build(std::size_t& i, Node* parent);
    void forget(Node* n);
    // The core index of `parent`'s child in row `row`, in the current core.
    std::size_t coreChild(const Node* parent, std::size_t row) const;
    void rebuild();

    tree::BookTree& tree_;
    tree::TreePart part_;
    TreeIcons* icons_;
    QFont baseFont_;
    bool editable_ = true;
    bool changing_ = false;
    bool moving_ = false;  // a row move is announced
    bool relaying_ = false;
    bool attached_ = true;

    Node root_;
    std::unordered_map<tree::DirectoryId, Node> byId_;
    mutable bool indexesStale_ = true;
    mutable std::vector<Node*> byIndex_;  // core index -> mirror node
};

}  // namespace qz::app
