// The trees of an open Book: the main tree, the hidden tree (Directories
// hidden in reading mode, still reachable by links and searches) and the
// recycle bin; the current Directory and the multi-selection. Absolute
// indexes address the main tree first, then the hidden tree.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "tree/directory_tree.h"

namespace qz::tree {

class BookTree {
  public:
    DirectoryTree main;
    DirectoryTree hidden;
    DirectoryTree bin;

    // Current Directory (absolute index), -1 when none.
    long current = -1;

    std::size_t absoluteCount() const { return main.size() + hidden.size(); }
    TreeNode* node(std::size_t absolute);
    const TreeNode* node(std::size_t absolute) const;

    // Empties everything (a Book is opened or created).
    void reset();

    // Moves every hidden Directory of the main tree, with its sub-tree, to
    // the hidden tree (opening in reading mode).
    void moveHiddenOut();

    // Multi-selection, kept here rather than in the records' icon bytes so
    // that a save during a selection stores the real icons.
    bool multiSelecting() const { return anchor_ >= 0; }
    long anchor() const { return anchor_; }
    bool isMarked(std::size_t i) const;
    const std::vector<std::size_t>& marks() const { return marks_; }
    // Ctrl+click: marks the current and the clicked Directory.
    void ctrlClick(std::size_t clicked);
    // Shift+click: marks every Directory between the current and the clicked
    // one, skipping password-protected ones.
    void shiftClick(std::size_t clicked);
    // A plain click ends the multi-selection.
    void clearMarks();

    // Icons shown for a main-tree Directory.
    std::uint8_t icon(std::size_t i) const;
    std::uint8_t selectedIcon(std::size_t i) const;

  private:
    void mark(std::size_t i);

    std::vector<std::size_t> marks_;  // sorted
    long anchor_ = -1;
};

}  // namespace qz::tree
