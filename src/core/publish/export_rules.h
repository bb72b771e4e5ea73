// What a Book lets its readers take out of it.
#pragma once

#include "book/open_book.h"

namespace qz::publish {

// The Book's "34、目录框右键不显示导出菜单" (settings block byte 602): a
// Book read in reading mode offers no exports when its author said so.
inline bool exportsHidden(const store::OpenBook& book) {
    return book.readingMode() && book.settings().bytes()[602] == 1;
}

// Exports of many Directories at once (a sub-tree, all text) need a Book
// open for editing.
inline bool mayExportMany(const store::OpenBook& book) {
    return !book.readingMode();
}

}  // namespace qz::publish
