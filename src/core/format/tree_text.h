// The tree text: one line per Directory in tree order, each title preceded
// by one tab per level below the root. Stored as one Content record.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace qz::store {

// The most one line of the tree text may take: its indentation and title.
inline constexpr std::size_t kMaxTreeLineBytes = 4096;

struct TreeLine {
    int depth = 0;
    std::string title;  // GBK
    bool operator==(const TreeLine&) const = default;
};

// Parses the text. A line indented more than one level below the line
// before it makes the text unreadable (as the original tree control
// refused it); `repairTreeText` then makes it readable.
Result<std::vector<TreeLine>> parseTreeText(std::string_view text);

// Line clean-up for a tree text that did not load: lines are split at CR LF
// only, a lone CR or LF inside a line is removed, a line ending in the first
// byte of a double-byte character loses that byte, and an indentation that
// jumps levels is brought back to one level below the line before.
std::vector<TreeLine> repairTreeText(std::string_view text);

// Writes the text with CR LF line ends. Tabs and line breaks inside a title
// would change the tree's shape, so they are written as blanks.
std::string writeTreeText(std::span<const TreeLine> lines);

// Parent index of every line (-1 for top-level lines).
std::vector<int> treeParents(std::span<const TreeLine> lines);

// Files up to "5.0.5" store the text uncompressed with every byte raised by
// the notice key.
std::string decodeOldTreeText(std::span<const std::uint8_t> stored, std::uint8_t key);

}  // namespace qz::store
