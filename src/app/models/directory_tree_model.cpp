/*
 * Mirrors one part of the core BookTree, which holds Directories as a flat pre-order list with
 * depths, as a tree of Node objects kept in a map by Directory id; each Node's address is the
 * internal pointer of its model index. Before each core change aboutToChange() announces the rows
 * to be inserted, removed or moved, or a layout change when the notice cannot be placed;
 * afterwards changed() edits the mirror to match and ends the announcement. The flat core position
 * of each node is recomputed lazily by a pre-order walk, and data() reads names, icons and fonts
 * from the core entry at that position.
 */
#include "app/models/directory_tree_model.h"

#include <QColor>

#include "app/bgr_colour.h"
#include "app/gbk_text.h"
#include "app/models/tree_icons.h"
#include "format/page_kinds.h"
#include "tree/icons.h"

namespace qz::app {

DirectoryTreeModel::DirectoryTreeModel(tree::BookTree& tree, tree::TreePart part, TreeIcons* icons,
                                       QObject* parent)
    : QAbstractItemModel(parent), tree_(tree), part_(part), icons_(icons) {
    rebuild();
    tree_.addListener(this);
}

DirectoryTreeModel::~DirectoryTreeModel() {
    tree_.removeListener(this);
}

// Empties the mirror and stops listening inside one reset, so views show no rows while detached;
// attach() rebuilds from the core as it is then, because notices missed meanwhile are not
// replayed.
void DirectoryTreeModel::detach() {
    if (!attached_) return;
    beginResetModel();
    tree_.removeListener(this);
    root_.children.clear();
    byId_.clear();
    byIndex_.clear();
    // Nothing is left to walk, so there are no positions to recompute.
    indexesStale_ = false;
    attached_ = false;
    endResetModel();
}

void DirectoryTreeModel::attach() {
    if (attached_) return;
    beginResetModel();
    rebuild();
    tree_.addListener(this);
    attached_ = true;
    endResetModel();
}

// ---- the mirror -----------------------------------------------------------

DirectoryTreeModel::Node* DirectoryTreeModel::nodeOf(const QModelIndex& index) const {
    // An invalid index stands for the invisible root, whose children are the top-level
    // Directories.
    return index.isValid() ? static_cast<Node*>(index.internalPointer())
                           : const_cast<Node*>(&root_);
}

DirectoryTreeModel::Node* DirectoryTreeModel::nodeById(tree::DirectoryId id) const {
    // Id 0 is taken as the root; any other id missing from the mirror gives null, which callers
    // treat as a notice they cannot place.
    if (id == 0) return const_cast<Node*>(&root_);
    auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : const_cast<Node*>(&it->second);
}

QModelIndex DirectoryTreeModel::indexOf(Node* n) const {
    // Null and the root map to the invalid index, which Qt uses as the parent of top-level rows.
    if (!n || n == &root_) return {};
    return createIndex(n->row, 0, n);
}

// After an insertion or erasure shifted the children, the rows from `from` on no longer match
// their places and are rewritten.
void DirectoryTreeModel::renumber(Node* parent, std::size_t from) {
    for (std::size_t r = from; r < parent->children.size(); ++r)
        parent->children[r]->row = static_cast<int>(r);
}

void DirectoryTreeModel::refreshIndexes() const {
    if (!indexesStale_) return;
    // Pre-order walk of the mirror: the n-th node visited is core node n.
    byIndex_.clear();
    byIndex_.reserve(byId_.size());
    // Each frame holds a node and the next child to visit. Example: root with children A (holding
    // B) and C gives A at 0, B at 1, C at 2.
    std::vector<std::pair<const Node*, std::size_t>> stack{{&root_, 0}};
    while (!stack.empty()) {
        auto& [n, next] = stack.back();
        if (next == n->children.size()) {
            stack.pop_back();
            continue;
        }
        // The counter is advanced before the push, because the push may move the stack's storage
        // and invalidate the reference held in `next`.
        Node* c = n->children[next++];
        c->at = static_cast<long>(byIndex_.size());
        byIndex_.push_back(c);
        stack.push_back({c, 0});
    }
    indexesStale_ = false;
}

// Finds the flat core position of parent's row-th child: it starts just after the parent and jumps
// over each earlier sibling's whole sub-tree. Example: a parent at 4 whose first child's sub-tree
// ends before 8 gives 5 for row 0 and 8 for row 1. A row past the end stops at the list's size.
std::size_t DirectoryTreeModel::coreChild(const Node* parent, std::size_t row) const {
    const auto& t = nodes();
    // The parent lies before every change inside its sub-tree: its index
    // from the last walk still holds.
    std::size_t i = parent == &root_ ? 0 : static_cast<std::size_t>(parent->at) + 1;
    for (std::size_t r = 0; r < row && i < t.size(); ++r) i = t.subtreeEnd(i);
    return i;
}

// Makes the node for core entry i and, recursively, for every following entry deeper than it,
// leaving i just past that sub-tree. changed() calls it for Directories that were just inserted.
DirectoryTreeModel::Node* DirectoryTreeModel::build(std::size_t& i, Node* parent) {
    const auto& t = nodes();
    const int depth = t[i].depth;
    Node& n = byId_[t[i].id];
    n.id = t[i].id;
    n.parent = parent;
    n.children.clear();
    ++i;
    while (i < t.size() && t[i].depth > depth) {
        Node* c = build(i, &n);
        c->row = static_cast<int>(n.children.size());
        n.children.push_back(c);
    }
    return &n;
}

// Removes the whole sub-tree from the map, which destroys its Nodes; the caller must then drop the
// now dangling pointers from the parent's children.
void DirectoryTreeModel::forget(Node* n) {
    for (Node* c : n->children) forget(c);
    byId_.erase(n->id);
}

// Walks the flat list with a stack of parents where the entry at position d is the parent for
// depth d. Example: depths 0,1,1,0 put A under the root and B and C under A; for the last entry
// the stack is cut back to the root alone. Negative depths count as 0.
void DirectoryTreeModel::rebuild() {
    // Nodes whose Directory is still there keep their address: persistent
    // indexes find them again by it.
    const auto& t = nodes();
    std::unordered_map<tree::DirectoryId, Node> kept;
    kept.reserve(t.size());
    root_.children.clear();
    std::vector<Node*> parents{&root_};
    for (std::size_t i = 0; i < t.size(); ++i) {
        const auto depth = static_cast<std::size_t>(std::max(0, t[i].depth));
        parents.resize(std::min(parents.size(), depth + 1));
        Node* parent = parents.back();
        // An existing node is moved over with its map node handle, so its address, and with it any
        // index pointing to it, stays the same; ids seen for the first time get a fresh Node.
        auto old = byId_.extract(t[i].id);
        auto& n = old.empty() ? kept[t[i].id] : kept.insert(std::move(old)).position->second;
        n.id = t[i].id;
        n.parent = parent;
        n.children.clear();
        n.row = static_cast<int>(parent->children.size());
        parent->children.push_back(&n);
        parents.push_back(&n);
    }
    // Nodes of Directories that are no longer in the core stay in the old map and are destroyed
    // here.
    byId_ = std::move(kept);
    indexesStale_ = true;
}

// ---- following the core ---------------------------------------------------

void DirectoryTreeModel::aboutToChange(const tree::TreeChange& c) {
    // The current Directory is the view's selection, not a row's data.
    if (c.part != part_ || c.kind == tree::TreeChange::Kind::CurrentChanged) return;
    // Positions must describe the core before the change: changed() finds where to build inserted
    // rows from the parent's position in this walk.
    refreshIndexes();
    changing_ = true;
    using K = tree::TreeChange::Kind;
    // Rows are announced before the core changes, while every row still
    // answers with its own Directory. A notice the mirror cannot place
    // (it lost track) starts again from the core with a layout change.
    auto relayout = [this] {
        relaying_ = true;
        emit layoutAboutToBeChanged();
    };
    Node* p = nodeById(c.at.parent);
    const int row = static_cast<int>(c.at.row);
    // The inclusive last row, e.g. row 2 with count 3 covers rows 2 to 4.
    const int last = row + static_cast<int>(c.count) - 1;
    switch (c.kind) {
        case K::Removed:
            // A removal running past the parent's children cannot be announced row by row.
            // Example: 3 children, row 2, count 2 gives 4 > 3, so the model relays out.
            if (!p || c.count == 0 || c.at.row + c.count > p->children.size())
                relayout();
            else
                beginRemoveRows(indexOf(p), row, last);
            break;
        case K::Inserted:
            // Inserting at row == size appends; only rows beyond that are out of reach.
            if (!p || c.count == 0 || c.at.row > p->children.size())
                relayout();
            else
                beginInsertRows(indexOf(p), row, last);
            break;
        case K::Moved: {
            Node* to = nodeById(c.to.parent);
            // Only one row moves. beginMoveRows refuses moves Qt cannot express, such as into the
            // row's own descendant; such a move becomes a layout change.
            moving_ = p && to &&
                      beginMoveRows(indexOf(p), row, row, indexOf(to), static_cast<int>(c.to.row));
            if (!moving_) relayout();
            break;
        }
        case K::Relaid:
            relayout();
            break;
        case K::DataChanged:
        case K::CurrentChanged:
            break;
    }
}

void DirectoryTreeModel::changed(const tree::TreeChange& c) {
    if (c.part != part_ || c.kind == tree::TreeChange::Kind::CurrentChanged) return;
    using K = tree::TreeChange::Kind;
    // Once aboutToChange started a layout change, the notice's own kind is ignored and the mirror
    // is rebuilt below.
    switch (relaying_ ? K::Relaid : c.kind) {
        case K::Inserted: {
            Node* p = nodeById(c.at.parent);
            // Example: three Directories inserted at row 1 are built from the flat position of the
            // parent's current row 1 onward, one sub-tree after another, and spliced in before the
            // old row 1.
            std::size_t i = coreChild(p, c.at.row);
            std::vector<Node*> made;
            for (std::size_t k = 0; k < c.count && i < nodes().size(); ++k)
                made.push_back(build(i, p));
            const auto row = static_cast<std::ptrdiff_t>(c.at.row);
            p->children.insert(p->children.begin() + row, made.begin(), made.end());
            renumber(p, c.at.row);
            indexesStale_ = true;
            endInsertRows();
            break;
        }
        case K::Removed: {
            Node* p = nodeById(c.at.parent);
            // aboutToChange already checked this range against the children; a range it could not
            // place went to the layout change instead.
            auto first = p->children.begin() + static_cast<std::ptrdiff_t>(c.at.row);
            auto last = first + static_cast<std::ptrdiff_t>(c.count);
            for (auto it = first; it != last; ++it) forget(*it);
            p->children.erase(first, last);
            renumber(p, c.at.row);
            indexesStale_ = true;
            endRemoveRows();
            break;
        }
        case K::Moved:
            if (moving_) {
                Node* from = nodeById(c.at.parent);
                Node* to = nodeById(c.to.parent);
                Node* n = from->children[c.at.row];
                from->children.erase(from->children.begin() +
                                     static_cast<std::ptrdiff_t>(c.at.row));
                std::size_t row = c.to.row;
                // Erasing the source shifted later siblings up by one. Example: moving row 1 to
                // row 4 of the same parent puts the node at row 3.
                if (from == to && row > c.at.row) --row;
                to->children.insert(to->children.begin() + static_cast<std::ptrdiff_t>(row), n);
                n->parent = to;
                renumber(from, 0);
                if (to != from) renumber(to, 0);
                indexesStale_ = true;
                moving_ = false;
                endMoveRows();
            }
            break;
        case K::DataChanged: {
            // Ids unknown to the mirror are ignored, and the root has no row to redraw.
            if (Node* n = nodeById(c.node); n && n != &root_) {
                const QModelIndex i = indexOf(n);
                emit dataChanged(i, i);
            }
            break;
        }
        case K::Relaid:
        case K::CurrentChanged:
            break;
    }
    if (relaying_) {
        // Persistent indexes (expansion, selection) follow their Directory.
        const QModelIndexList before = persistentIndexList();
        // Ids are taken before the rebuild, which may destroy the Nodes these indexes point to; an
        // index whose Directory is gone becomes invalid.
        std::vector<tree::DirectoryId> ids;
        ids.reserve(static_cast<std::size_t>(before.size()));
        for (const QModelIndex& i : before) ids.push_back(nodeOf(i)->id);
        rebuild();
        QModelIndexList after;
        after.reserve(before.size());
        for (tree::DirectoryId id : ids) {
            Node* n = nodeById(id);
            after.push_back(n && n != &root_ ? indexOf(n) : QModelIndex());
        }
        changePersistentIndexList(before, after);
        relaying_ = false;
        emit layoutChanged();
    }
    changing_ = false;
}

// ---- QAbstractItemModel ---------------------------------------------------

QModelIndex DirectoryTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0) return {};
    Node* p = nodeOf(parent);
    if (static_cast<std::size_t>(row) >= p->children.size()) return {};
    return createIndex(row, 0, p->children[static_cast<std::size_t>(row)]);
}

QModelIndex DirectoryTreeModel::parent(const QModelIndex& child) const {
    if (!child.isValid()) return {};
    return indexOf(nodeOf(child)->parent);
}

int DirectoryTreeModel::rowCount(const QModelIndex& parent) const {
    // Only column 0 has children, as Qt expects of tree models.
    if (parent.column() > 0) return 0;
    return static_cast<int>(nodeOf(parent)->children.size());
}

int DirectoryTreeModel::columnCount(const QModelIndex&) const {
    return 1;
}

bool DirectoryTreeModel::hasChildren(const QModelIndex& parent) const {
    return !nodeOf(parent)->children.empty();
}

long DirectoryTreeModel::coreIndex(const QModelIndex& index) const {
    if (!index.isValid()) return -1;
    // Insertions, removals and moves leave positions stale until some query needs them.
    refreshIndexes();
    return nodeOf(index)->at;
}

QModelIndex DirectoryTreeModel::indexForCore(long i) const {
    refreshIndexes();
    if (i < 0 || static_cast<std::size_t>(i) >= byIndex_.size()) return {};
    return indexOf(byIndex_[static_cast<std::size_t>(i)]);
}

namespace {

// The kind table numbers icons for JPEG, GIF and BMP only; every other
// picture (PNG, TIFF, icons) would look like a plain sheet, so the tree
// draws the picture icon for them too.
int pictureFace(int icon, std::uint8_t kind) {
    // Only the plain sheet icon is replaced. Example: a kind whose surface is Picture shows the
    // JPEG icon instead of the sheet.
    if (icon != store::kind_icon::kSheet) return icon;
    const auto* k = store::pageKind(kind);
    return k && k->surface == store::PageSurface::Picture ? store::kind_icon::kJpeg : icon;
}

}  // namespace

QVariant DirectoryTreeModel::data(const QModelIndex& index, int role) const {
    // A detached model has no mirror to read from.
    if (!attached_) return {};
    const long at = coreIndex(index);
    const auto& t = nodes();
    // An index whose position is beyond the core list shows nothing.
    if (at < 0 || static_cast<std::size_t>(at) >= t.size()) return {};
    const auto i = static_cast<std::size_t>(at);
    const tree::TreeNode& n = t[i];
    const auto& r = n.record;
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return fromGbk(n.name);
        case Qt::DecorationRole: {
            if (!icons_) return {};
            // The main part takes icons from the tree's own choice; the bin derives them from the
            // record's icon numbers with the same treeinitb1 helpers.
            if (part_ == tree::TreePart::Main)
                return icons_->icon(pictureFace(tree_.icon(i), r.istxt()),
                                    pictureFace(tree_.selectedIcon(i), r.istxt()));
            const auto shown = tree::treeinitb1(r.icon(), r.istxt(), t.hasChildren(i), false);
            return icons_->icon(
                pictureFace(shown, r.istxt()),
                pictureFace(tree::selecttreeinitb1(r.selectedIcon(), shown, false), r.istxt()));
        }
        case Qt::FontRole: {
            // A size of 0 or less means the record has no font of its own, and the view's font
            // applies.
            if (r.itemFontSize() <= 0) return {};
            QFont f = baseFont_;
            f.setPointSize(r.itemFontSize());
            const auto style = r.itemFontStyle();
            // Style bits: 1 bold, 2 italic, 4 underline, 8 strike-out; e.g. 5 is bold and
            // underlined.
            f.setBold(style & 1);
            f.setItalic(style & 2);
            f.setUnderline(style & 4);
            f.setStrikeOut(style & 8);
            return f;
        }
        case Qt::ForegroundRole:
            if (r.itemFontSize() <= 0) return {};
            // The record stores its colour in BGR order, which fromBgr converts.
            return fromBgr(static_cast<std::uint32_t>(r.itemFontColour()));
        case IndexRole:
            return static_cast<qlonglong>(at);
        case IdRole:
            return static_cast<qulonglong>(n.id);
        default:
            return {};
    }
}

bool DirectoryTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid()) return false;
    // The model renames nothing itself: it hands the flat position and the new text to whoever
    // handles the request.
    emit renameRequested(coreIndex(index), value.toString());
    return true;  // the core's notice redraws the item
}

Qt::ItemFlags DirectoryTreeModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Only the main part's names can be edited, and only while editing is enabled.
    if (editable_ && part_ == tree::TreePart::Main) f |= Qt::ItemIsEditable;
    return f;
}

}  // namespace qz::app
