/*
 * Holds the three trees, the current index and the marks of a Book, and announces each edit to the
 * listeners through change: aboutToChange, the edit, then changed. Absolute indexes run through
 * the main tree and go on into the hidden tree. Marks hold Directory ids and become main-tree
 * indexes only when asked for.
 */
#include "tree/book_tree.h"

#include <algorithm>

#include "tree/icons.h"

namespace qz::tree {

TreeNode* BookTree::node(std::size_t i) {
    if (i < main_.size()) return &main_[i];
    // With 5 main and 3 hidden nodes, index 6 is hidden node 1 and index 8 gives nullptr; the
    // subtraction is reached only once i is at least the main size.
    if (i - main_.size() < hidden_.size()) return &hidden_[i - main_.size()];
    return nullptr;
}

const TreeNode* BookTree::node(std::size_t i) const {
    return const_cast<BookTree*>(this)->node(i);
}

void BookTree::setCurrent(long absolute) {
    if (absolute == current_) return;
    // The part and node id are found before current_ changes; -1 leaves them unset, and an index
    // past both trees gets part Hidden with no node.
    TreeChange c{.kind = TreeChange::Kind::CurrentChanged};
    if (absolute >= 0) {
        const auto i = static_cast<std::size_t>(absolute);
        c.part = i < main_.size() ? TreePart::Main : TreePart::Hidden;
        if (const TreeNode* n = node(i)) c.node = n->id;
    }
    change(c, [&] { current_ = absolute; });
}

void BookTree::addListener(TreeListener* l) {
    if (std::find(listeners_.begin(), listeners_.end(), l) == listeners_.end())
        listeners_.push_back(l);
}

void BookTree::removeListener(TreeListener* l) {
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), l), listeners_.end());
}

void BookTree::reset() {
    for (TreePart p : {TreePart::Main, TreePart::Hidden, TreePart::Bin})
        change({.kind = TreeChange::Kind::Relaid, .part = p}, [&] { part(p).clear(); });
    setCurrent(-1);
    clearMarks();
}

void BookTree::moveHiddenOut() {
    change({.kind = TreeChange::Kind::Relaid, .part = TreePart::Main}, [&] {
        // i moves on only past entries kept in the main tree; after a take, the same index is
        // looked at again.
        for (std::size_t i = 0; i < main_.size();) {
            if (main_[i].record.hidden() != 0)
                hidden_.append(main_.take(i));
            else
                ++i;
        }
    });
    relaid(TreePart::Hidden);
    // A current index now beyond the main tree falls back to the first main Directory, or to none
    // when the main tree is empty.
    if (current_ >= static_cast<long>(main_.size())) setCurrent(main_.empty() ? -1 : 0);
}

bool BookTree::isMarked(std::size_t i) const {
    return i < main_.size() && std::binary_search(marks_.begin(), marks_.end(), main_[i].id);
}

std::vector<std::size_t> BookTree::marks() const {
    std::vector<std::size_t> out;
    if (marks_.empty()) return out;
    for (std::size_t i = 0; i < main_.size(); ++i)
        if (std::binary_search(marks_.begin(), marks_.end(), main_[i].id)) out.push_back(i);
    return out;
}

void BookTree::mark(std::size_t i) {
    // Inserting at the lower bound keeps marks_ sorted for the binary searches; an id already
    // present is left alone and sends no redraw.
    auto it = std::lower_bound(marks_.begin(), marks_.end(), main_[i].id);
    if (it == marks_.end() || *it != main_[i].id) {
        marks_.insert(it, main_[i].id);
        dataChanged(i);  // its icon shows the mark
    }
}

void BookTree::ctrlClick(std::size_t clicked) {
    if (clicked >= main_.size()) return;
    if (current_ >= 0 && static_cast<std::size_t>(current_) < main_.size())
        mark(static_cast<std::size_t>(current_));
    mark(clicked);
    anchor_ = static_cast<long>(clicked);
}

void BookTree::shiftClick(std::size_t clicked) {
    if (clicked >= main_.size()) return;
    std::size_t from = current_ >= 0 ? static_cast<std::size_t>(current_) : clicked;
    std::size_t lo = std::min(from, clicked), hi = std::max(from, clicked);
    // From a current index in the hidden tree the range stops at the main tree's end: main size
    // 10, current 12 and clicked 3 mark from 3 to 9.
    hi = std::min(hi, main_.size() - 1);
    for (std::size_t i = lo; i <= hi; ++i)
        if (main_[i].record.passwordBytes()[0] < 21) mark(i);
    anchor_ = static_cast<long>(clicked);
}

void BookTree::clearMarks() {
    // The indexes are taken before the marks go and the rows redrawn after, so each view redraws
    // them unmarked.
    const std::vector<std::size_t> were = marks();
    marks_.clear();
    anchor_ = -1;
    for (std::size_t i : were) dataChanged(i);
}

std::uint8_t BookTree::icon(std::size_t i) const {
    const auto& r = main_[i].record;
    return treeinitb1(r.icon(), r.istxt(), main_.hasChildren(i), isMarked(i));
}

std::uint8_t BookTree::selectedIcon(std::size_t i) const {
    return selecttreeinitb1(main_[i].record.selectedIcon(), icon(i), isMarked(i));
}

}  // namespace qz::tree
