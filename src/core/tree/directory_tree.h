// One tree of Directories (the main tree, the hidden tree or the recycle
// bin) kept as a pre-order vector of (depth, name, record): the position in
// the vector is the Directory's index, a sub-tree is the range from its root
// to the next node that is not deeper. Moving a sub-tree is one erase and
// one insert of a contiguous range.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/result.h"
#include "format/directory_record.h"
#include "format/tree_text.h"

namespace qz::tree {

// A Directory's identity for as long as the program runs: it survives
// moves, sorts, deletion to the bin and restoring, where its index does
// not. Never 0 (0 stands for "the top level" in change notices).
using DirectoryId = std::uint64_t;
DirectoryId newDirectoryId();

struct TreeNode {
    int depth = 0;
    std::string name;  // GBK
    store::DirectoryRecord record;
    // Where this Directory's record lies in the Book file it was read from
    // (its index there); -1 for Directories made since.
    long slot = -1;
    DirectoryId id = newDirectoryId();
};

// Where a node sits as a model sees it: its parent (0 for the top level)
// and its row among that parent's children.
struct TreePlace {
    DirectoryId parent = 0;
    std::size_t row = 0;
    bool operator==(const TreePlace&) const = default;
};

class DirectoryTree {
  public:
    DirectoryTree() = default;
    // Builds a tree from its text and records, matched by index.
    static Result<DirectoryTree> fromLines(std::vector<store::TreeLine> lines,
                                           std::vector<store::DirectoryRecord> records);

    std::size_t size() const { return nodes_.size(); }
    bool empty() const { return nodes_.empty(); }
    TreeNode& operator[](std::size_t i) { return nodes_[i]; }
    const TreeNode& operator[](std::size_t i) const { return nodes_[i]; }
    const std::vector<TreeNode>& nodes() const { return nodes_; }
    void clear() { nodes_.clear(); }

    // Number of Directories below node `i`.
    // Kept name.
    std::size_t getchildnum(std::size_t i) const;
    // One past the last node of `i`'s sub-tree.
    std::size_t subtreeEnd(std::size_t i) const { return i + 1 + getchildnum(i); }
    bool hasChildren(std::size_t i) const {
        return i + 1 < nodes_.size() && nodes_[i + 1].depth > nodes_[i].depth;
    }
    // Index of the parent, -1 for a top-level node.
    long parent(std::size_t i) const;
    // Ancestors from the parent outwards.
    std::vector<std::size_t> ancestors(std::size_t i) const;
    // True when `node` lies inside the sub-tree of `root` (itself excluded).
    bool isDescendant(std::size_t node, std::size_t root) const {
        return node > root && node < subtreeEnd(root);
    }
    // Indexes of the direct children of `i` (of the top level for npos).
    std::vector<std::size_t> children(std::size_t i) const;

    // The index of the node with this identity.
    std::optional<std::size_t> indexOf(DirectoryId id) const;
    // Where node `i` sits.
    TreePlace place(std::size_t i) const;
    // Where a node inserted at index `pos` with depth `depth` will sit.
    TreePlace placeFor(std::size_t pos, int depth) const;

    // Removes the sub-tree of `i`; its root comes back at depth 0.
    std::vector<TreeNode> take(std::size_t i);
    // Inserts a sub-tree (root at depth 0) at `pos` with its root at `depth`.
    void put(std::size_t pos, int depth, std::vector<TreeNode> subtree);
    // Appends a sub-tree at the top level.
    void append(std::vector<TreeNode> subtree) { put(nodes_.size(), 0, std::move(subtree)); }

    // Sorts the children of every node (and the top level) by `key(node)`
    // (computed once per node), keeping equal keys in their order.
    template <typename KeyFn>
    void sortAll(KeyFn key, bool descending);

    std::vector<store::TreeLine> treeLines() const;
    std::vector<store::DirectoryRecord> records() const;

  private:
    template <typename KeyFn>
    void sortRange(std::size_t begin, std::size_t end, KeyFn& key, bool descending,
                   std::vector<std::size_t>& order);

    std::vector<TreeNode> nodes_;
};

template <typename KeyFn>
void DirectoryTree::sortAll(KeyFn key, bool descending) {
    // Sort a permutation, then move every node once into place: no second
    // copy of the tree is allocated.
    std::vector<std::size_t> order;
    order.reserve(nodes_.size());
    sortRange(0, nodes_.size(), key, descending, order);
    std::vector<bool> placed(nodes_.size(), false);
    for (std::size_t start = 0; start < order.size(); ++start) {
        if (placed[start] || order[start] == start) continue;
        // Follow the cycle: position p receives the node now at order[p].
        TreeNode held = std::move(nodes_[start]);
        std::size_t p = start;
        while (order[p] != start) {
            nodes_[p] = std::move(nodes_[order[p]]);
            placed[p] = true;
            p = order[p];
        }
        nodes_[p] = std::move(held);
        placed[p] = true;
    }
}

// Sorts the sibling blocks in [begin, end), whose roots all have the same
// depth, appending their old indexes in the new order to `order`.
template <typename KeyFn>
void DirectoryTree::sortRange(std::size_t begin, std::size_t end, KeyFn& key, bool descending,
                              std::vector<std::size_t>& order) {
    struct Block {
        std::size_t begin, end;
        decltype(key(std::declval<const TreeNode&>())) k;
    };
    std::vector<Block> blocks;
    for (std::size_t i = begin; i < end;) {
        std::size_t e = subtreeEnd(i);
        blocks.push_back({i, e, key(nodes_[i])});
        i = e;
    }
    std::stable_sort(blocks.begin(), blocks.end(), [&](const Block& a, const Block& b) {
        return descending ? b.k < a.k : a.k < b.k;
    });
    for (const Block& b : blocks) {
        order.push_back(b.begin);
        if (b.begin + 1 < b.end) sortRange(b.begin + 1, b.end, key, descending, order);
    }
}

}  // namespace qz::tree
