/*
 * Builds and edits a Directory tree kept as a pre-order vector of nodes, where each sub-tree is
 * the contiguous range from its root to the next node that is not deeper. Queries such as the
 * sub-tree end, the parent and the place scan depths forwards or backwards from a node, so each
 * costs time linear in the distance it scans. take and put move whole sub-trees with depths made
 * relative to their root, so a sub-tree can be reinserted at any level, and node identities travel
 * with the nodes.
 */
#include "tree/directory_tree.h"

#include <atomic>

#include <algorithm>
#include <iterator>

namespace qz::tree {

Result<DirectoryTree> DirectoryTree::fromLines(std::vector<store::TreeLine> lines,
                                               std::vector<store::DirectoryRecord> records) {
    if (lines.size() != records.size())
        return makeError(ErrorCode::Tree, "the tree text has " + std::to_string(lines.size()) +
                                              " lines for " + std::to_string(records.size()) +
                                              " records");
    DirectoryTree t;
    // Room to grow: the first Directory added does not move them all.
    t.nodes_.reserve(lines.size() + lines.size() / 8 + 16);
    int previous = -1;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Depths are clamped to 0..previous+1, so a line that jumps more than one level down
        // becomes a child of the line before it: depths 0, 3, 1 become 0, 1, 1, and a negative
        // depth becomes 0.
        int depth = std::clamp(lines[i].depth, 0, previous + 1);
        t.nodes_.push_back(TreeNode{depth, std::move(lines[i].title), std::move(records[i]),
                                    static_cast<long>(i)});
        previous = depth;
    }
    return t;
}

// Counts the following nodes deeper than `i`: with depths 0, 1, 2, 1, 0, index 0 gives 3 and index
// 1 gives 1.
std::size_t DirectoryTree::getchildnum(std::size_t i) const {
    const int d = nodes_[i].depth;
    std::size_t j = i + 1;
    while (j < nodes_.size() && nodes_[j].depth > d) ++j;
    return j - i - 1;
}

DirectoryId newDirectoryId() {
    // Starts at 1, so 0 is never handed out; each fetch_add returns a distinct value, which is all
    // the identities need, so relaxed ordering is enough.
    static std::atomic<DirectoryId> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

std::optional<std::size_t> DirectoryTree::indexOf(DirectoryId id) const {
    // A linear search, since identities are not indexed.
    for (std::size_t i = 0; i < nodes_.size(); ++i)
        if (nodes_[i].id == id) return i;
    return std::nullopt;
}

TreePlace DirectoryTree::placeFor(std::size_t pos, int depth) const {
    // The parent is the nearest node before `pos` one level up; the row
    // counts the siblings between it and `pos`.
    TreePlace p;
    std::size_t j = pos;
    // Nodes deeper than `depth` are skipped and those at `depth` are earlier siblings: with depths
    // 0, 1, 2, 1, pos 4 and depth 1 count rows at 3 and 1 and stop at 0, giving row 2; with no
    // shallower node the parent stays 0, the top level.
    while (j-- > 0) {
        if (nodes_[j].depth < depth) {
            p.parent = nodes_[j].id;
            break;
        }
        if (nodes_[j].depth == depth) ++p.row;
    }
    return p;
}

TreePlace DirectoryTree::place(std::size_t i) const {
    return placeFor(i, nodes_[i].depth);
}

long DirectoryTree::parent(std::size_t i) const {
    const int d = nodes_[i].depth;
    if (d == 0) return -1;
    // The parent is the nearest earlier node that is shallower; none means top level.
    for (std::size_t j = i; j-- > 0;)
        if (nodes_[j].depth < d) return static_cast<long>(j);
    return -1;
}

std::vector<std::size_t> DirectoryTree::ancestors(std::size_t i) const {
    std::vector<std::size_t> out;
    for (long p = parent(i); p >= 0; p = parent(static_cast<std::size_t>(p)))
        out.push_back(static_cast<std::size_t>(p));
    return out;
}

std::vector<std::size_t> DirectoryTree::children(std::size_t i) const {
    std::vector<std::size_t> out;
    // npos, the cast of -1, stands for the top level, whose range is the whole vector.
    std::size_t begin = i == static_cast<std::size_t>(-1) ? 0 : i + 1;
    std::size_t end = i == static_cast<std::size_t>(-1) ? nodes_.size() : subtreeEnd(i);
    // Stepping by subtreeEnd jumps over each child's descendants, so only direct children are
    // collected.
    for (std::size_t j = begin; j < end; j = subtreeEnd(j)) out.push_back(j);
    return out;
}

std::vector<TreeNode> DirectoryTree::take(std::size_t i) {
    const std::size_t end = subtreeEnd(i);
    const int base = nodes_[i].depth;
    // The nodes are moved out first; the erase then drops the moved-from husks.
    std::vector<TreeNode> sub(
        std::make_move_iterator(nodes_.begin() + static_cast<std::ptrdiff_t>(i)),
        std::make_move_iterator(nodes_.begin() + static_cast<std::ptrdiff_t>(end)));
    nodes_.erase(nodes_.begin() + static_cast<std::ptrdiff_t>(i),
                 nodes_.begin() + static_cast<std::ptrdiff_t>(end));
    // Depths become relative to the root, so the root comes back at 0.
    for (auto& n : sub) n.depth -= base;
    return sub;
}

void DirectoryTree::put(std::size_t pos, int depth, std::vector<TreeNode> subtree) {
    // The caller picks `pos` and `depth`; the pre-order shape holds only when `depth` is at most
    // one more than the depth of the node before `pos`.
    for (auto& n : subtree) n.depth += depth;
    nodes_.insert(nodes_.begin() + static_cast<std::ptrdiff_t>(pos),
                  std::make_move_iterator(subtree.begin()), std::make_move_iterator(subtree.end()));
}

std::vector<store::TreeLine> DirectoryTree::treeLines() const {
    std::vector<store::TreeLine> out;
    out.reserve(nodes_.size());
    for (const auto& n : nodes_) out.push_back({n.depth, n.name});
    return out;
}

std::vector<store::DirectoryRecord> DirectoryTree::records() const {
    std::vector<store::DirectoryRecord> out;
    out.reserve(nodes_.size());
    for (const auto& n : nodes_) out.push_back(n.record);
    return out;
}

}  // namespace qz::tree
