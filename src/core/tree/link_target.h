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

}  // namespace qz::tree
