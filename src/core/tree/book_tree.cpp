#include "tree/book_tree.h"

#include <algorithm>

#include "tree/icons.h"

namespace qz::tree {

TreeNode* BookTree::node(std::size_t i) {
    if (i < main.size()) return &main[i];
    if (i - main.size() < hidden.size()) return &hidden[i - main.size()];
    return nullptr;
}

const TreeNode* BookTree::node(std::size_t i) const {
    return const_cast<BookTree*>(this)->node(i);
}

void BookTree::reset() {
    main.clear();
    hidden.clear();
    bin.clear();
    current = -1;
    clearMarks();
}

void BookTree::moveHiddenOut() {
    for (std::size_t i = 0; i < main.size();) {
        if (main[i].record.hidden() != 0)
            hidden.append(main.take(i));
        else
            ++i;
    }
    if (current >= static_cast<long>(main.size())) current = main.empty() ? -1 : 0;
}

bool BookTree::isMarked(std::size_t i) const {
    return std::binary_search(marks_.begin(), marks_.end(), i);
}

void BookTree::mark(std::size_t i) {
    auto it = std::lower_bound(marks_.begin(), marks_.end(), i);
    if (it == marks_.end() || *it != i) marks_.insert(it, i);
}

void BookTree::ctrlClick(std::size_t clicked) {
    if (clicked >= main.size()) return;
    if (current >= 0 && static_cast<std::size_t>(current) < main.size())
        mark(static_cast<std::size_t>(current));
    mark(clicked);
    anchor_ = static_cast<long>(clicked);
}

void BookTree::shiftClick(std::size_t clicked) {
    if (clicked >= main.size()) return;
    std::size_t from = current >= 0 ? static_cast<std::size_t>(current) : clicked;
    std::size_t lo = std::min(from, clicked), hi = std::max(from, clicked);
    hi = std::min(hi, main.size() - 1);
    for (std::size_t i = lo; i <= hi; ++i)
        if (main[i].record.passwordBytes()[0] < 21) mark(i);
    anchor_ = static_cast<long>(clicked);
}

void BookTree::clearMarks() {
    marks_.clear();
    anchor_ = -1;
}

std::uint8_t BookTree::icon(std::size_t i) const {
    const auto& r = main[i].record;
    return treeinitb1(r.icon(), r.istxt(), main.hasChildren(i), isMarked(i));
}

std::uint8_t BookTree::selectedIcon(std::size_t i) const {
    return selecttreeinitb1(main[i].record.selectedIcon(), icon(i), isMarked(i));
}

}  // namespace qz::tree
