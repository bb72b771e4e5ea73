// Tree icons (image indexes of the tree's image list). A record's icon
// below 3 is the default: the tree then shows 1 for a Directory with
// children and the icon of its content kind otherwise; 3..12 and 22..36 are
// the chosen icons; 36 also marks a hidden Directory; 37 marks a Directory
// taking part in a multi-selection.
#pragma once

#include <cstdint>

#include "format/page_kinds.h"

namespace qz::tree {

inline constexpr std::uint8_t kIconParent = 1;
inline constexpr std::uint8_t kIconDefault = store::kind_icon::kSheet;  // 2
inline constexpr std::uint8_t kIconHidden = 36;
inline constexpr std::uint8_t kIconMarked = 37;

// The icon of a content kind, as its row in format/page_kinds gives it
// (Word 14, Excel 13, PDF 16, CHM 17, program 18, PowerPoint 15, JPEG 19,
// GIF 20, BMP 21); 2 for every other kind.
std::uint8_t kindIcon(std::uint8_t kind);

// The icon the tree shows (`treeinitb1`).
// Kept name.
std::uint8_t treeinitb1(std::uint8_t recordIcon, std::uint8_t kind, bool hasChildren, bool marked);

// The icon shown while selected (`selecttreeinitb1`): the record's selected
// icon when one is chosen, else the shown icon.
// Kept name.
std::uint8_t selecttreeinitb1(std::uint8_t recordSelectedIcon, std::uint8_t shownIcon, bool marked);

// Icon numbers of the properties panel (0..25) to stored icons and back:
// N + 2 up to 10, N + 11 above.
std::uint8_t iconFromNumber(int n);
int numberFromIcon(std::uint8_t icon);

}  // namespace qz::tree
