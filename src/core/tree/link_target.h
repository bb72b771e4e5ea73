// The Directory a link names (the lookup of `gosuplink`): over the main
// tree and then the hidden tree, a 38-character target in braces equal to a
// Directory ID, a 36- or 37-character target contained in one (letter case
// ignored), else a Directory whose trimmed, lower-cased name equals the
// target. What follows a "//" alone counts.
#pragma once

#include <optional>
#include <string_view>

#include "tree/book_tree.h"

namespace qz::tree {

// The absolute index of the Directory `target` (GBK) names.
std::optional<std::size_t> findLinkTarget(const BookTree& tree, std::string_view target);

// The moves of the navigation links that lead to a Directory of the main
// tree.
enum class LinkStep {
    Previous,            // before the shown Directory
    Next,                // after it
    Home,                // the Book's home Directory
    Parent,              // its parent, the home Directory at the top
    ParentOnly,          // its parent, nothing at the top
    SelectedParent,      // the parent of the selected Directory
    SelectedFirstChild,  // the first child of the selected Directory
};
// Where `step` leads from the Directory shown (`current`) or the one
// selected in the tree (`selected`); nullopt: nowhere (nothing before the
// first, after the last, above the top).
std::optional<std::size_t> stepTarget(const BookTree& tree, LinkStep step, long current,
                                      long selected, long home);

}  // namespace qz::tree
