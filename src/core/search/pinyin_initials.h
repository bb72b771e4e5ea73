// Pinyin initials: each GBK character stands for the first letter of its
// reading (中国 -> "ZG"), so that a reader can type initials to find a
// name. The GB2312 level-1 characters are in reading order, so ranges give
// their letters; every other character is looked up in a table made at
// build time from ICU's Han-Latin readings.
#pragma once

#include <string>
#include <string_view>

namespace qz::search {

// The upper-case initial of the GBK character `code` (lead * 256 + trail),
// or a blank when it has none.
char pinyinInitial(unsigned code);

// The text with every double-byte character replaced by its initial (or a
// blank) and single-byte characters kept; a lead byte at the very end
// gives a blank.
std::string pinyinInitials(std::string_view gbk);

}  // namespace qz::search
