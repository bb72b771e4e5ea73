// Copying a Directory with its sub-tree inside one Book ("复制目录" and
// "粘贴目录"). The copy reads every item the Directories hold (Page, link
// data, music, summary, Attachments) out of the Book at once, so that
// neither a save (which moves every item) nor later edits of the originals
// change what is pasted. Pasting appends the items to the session files as
// new items of new Directories.
#pragma once

#include <cstddef>
#include <vector>

#include "book/open_book.h"
#include "common/result.h"
#include "format/area_source.h"
#include "tree/directory_tree.h"

namespace qz::store {

struct CopiedDirectory {
    tree::TreeNode node;  // depth relative to the copied Directory
    ByteVector page, link, music, summary;
    ByteVector attachmentEntries;         // the index entries
    std::vector<ByteVector> attachments;  // header and data of each entry
};
using CopiedDirectories = std::vector<CopiedDirectory>;

// Main-tree Directory `first` with its sub-tree, as they are now.
Result<CopiedDirectories> copyDirectories(const OpenBook& book, std::size_t first);

// The copied items stored as new items of the session files; the nodes to
// put into the tree, each with a new Directory ID (an ID names one
// Directory: links and bookmarks find it by it).
Result<std::vector<tree::TreeNode>> storeCopied(OpenBook& book, const CopiedDirectories& copied);

}  // namespace qz::store
