/*
 * Chooses the icon the tree shows for a Directory, and maps the properties panel's icon numbers to
 * stored icons and back.
 */
#include "tree/icons.h"

namespace qz::tree {

std::uint8_t kindIcon(std::uint8_t kind) {
    const store::PageKind* k = store::pageKind(kind);
    return k ? k->icon : kIconDefault;
}

std::uint8_t treeinitb1(std::uint8_t recordIcon, std::uint8_t kind, bool hasChildren, bool marked) {
    // The multi-selection mark overrides every other icon.
    if (marked) return kIconMarked;
    if (recordIcon >= 3) return recordIcon;
    if (hasChildren) return kIconParent;
    return kindIcon(kind);
}

std::uint8_t selecttreeinitb1(std::uint8_t recordSelectedIcon, std::uint8_t shownIcon,
                              bool marked) {
    if (marked) return kIconMarked;
    return recordSelectedIcon >= 3 ? recordSelectedIcon : shownIcon;
}

std::uint8_t iconFromNumber(int n) {
    if (n < 0) n = 0;
    if (n > 25) n = 25;
    // E.g. 10 gives 12 and 11 gives 22, skipping 13..21, the content kinds' icons.
    return static_cast<std::uint8_t>(n <= 10 ? n + 2 : n + 11);
}

int numberFromIcon(std::uint8_t icon) {
    if (icon < 2) return 0;
    if (icon <= 12) return icon - 2;
    // Icons outside the chosen ranges, the kind icons among them, read back as 0.
    if (icon >= 22 && icon <= 36) return icon - 11;
    return 0;
}

}  // namespace qz::tree
