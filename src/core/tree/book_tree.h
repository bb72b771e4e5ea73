// The trees of an open Book: the main tree, the hidden tree (Directories
// hidden in reading mode, still reachable by links and searches) and the
// recycle bin; the current Directory and the multi-selection. Absolute
// indexes address the main tree first, then the hidden tree.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "tree/directory_tree.h"
#include "tree/tree_change.h"

namespace qz::tree {

class BookTree {
  public:
    DirectoryTree& main() { return main_; }
    const DirectoryTree& main() const { return main_; }
    DirectoryTree& hidden() { return hidden_; }
    const DirectoryTree& hidden() const { return hidden_; }
    DirectoryTree& bin() { return bin_; }
    const DirectoryTree& bin() const { return bin_; }

    // Current Directory (absolute index), -1 when none.
    long current() const { return current_; }
    // Makes `absolute` (or -1) the current Directory; the views hear of it
    // only when it really changes.
    void setCurrent(long absolute);

    std::size_t absoluteCount() const { return main_.size() + hidden_.size(); }
    TreeNode* node(std::size_t absolute);
    const TreeNode* node(std::size_t absolute) const;

    // Empties everything (a Book is opened or created).
    void reset();

    // Moves every hidden Directory of the main tree, with its sub-tree, to
    // the hidden tree (opening in reading mode).
    void moveHiddenOut();

    // Views that follow the edits (not owned).
    void addListener(TreeListener* l);
    void removeListener(TreeListener* l);
    const std::vector<TreeListener*>& listeners() const { return listeners_; }
    // Announces `change` around `edit`, which makes it.
    template <typename Edit>
    void change(const TreeChange& c, Edit&& edit) {
        for (auto* l : listeners_) l->aboutToChange(c);
        edit();
        for (auto* l : listeners_) l->changed(c);
    }
    // Tells the views that `part` was replaced as a whole.
    void relaid(TreePart part) {
        change({.kind = TreeChange::Kind::Relaid, .part = part}, [] {});
    }
    void dataChanged(std::size_t mainIndex) {
        change({.kind = TreeChange::Kind::DataChanged, .node = main_[mainIndex].id}, [] {});
    }
    DirectoryTree& part(TreePart p) {
        return p == TreePart::Main ? main_ : p == TreePart::Hidden ? hidden_ : bin_;
    }
    const DirectoryTree& part(TreePart p) const { return const_cast<BookTree*>(this)->part(p); }

    // Multi-selection, kept here rather than in the records' icon bytes so
    // that a save during a selection stores the real icons. Marks are held
    // by identity: they stay on their Directories whatever moves.
    bool multiSelecting() const { return anchor_ >= 0; }
    long anchor() const { return anchor_; }
    bool isMarked(std::size_t i) const;
    // The main-tree indexes of the marked Directories, in tree order.
    std::vector<std::size_t> marks() const;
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

    DirectoryTree main_;
    DirectoryTree hidden_;
    DirectoryTree bin_;
    long current_ = -1;

    std::vector<DirectoryId> marks_;  // sorted
    long anchor_ = -1;
    std::vector<TreeListener*> listeners_;
};

}  // namespace qz::tree
