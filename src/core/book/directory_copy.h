// Copying a Directory with its sub-tree inside one Book ("复制目录" and
// "粘贴目录"). The copy reads every item the Directories hold (Page, link
// data, music, summary, Attachments) out of the Book at once into a copy
// file of the work folder, so that neither a save (which moves every item)
// nor later edits of the originals change what is pasted, and a large
// sub-tree costs no memory while it waits. Pasting appends the items to the
// session files as new items of new Directories.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "book/open_book.h"
#include "common/result.h"
#include "tree/directory_tree.h"

namespace qz::store {

// Where a copied item lies in the copy file.
struct CopiedItem {
    std::uint64_t offset = 0, length = 0;
    bool present() const { return length > 0; }
};

struct CopiedDirectory {
    tree::TreeNode node;  // depth relative to the copied Directory
    CopiedItem page, link, music, summary;
    CopiedItem attachmentEntries;         // the index entries
    std::vector<CopiedItem> attachments;  // header and data of each entry
};

struct CopiedDirectories {
    std::filesystem::path file;  // the copy file
    std::vector<CopiedDirectory> directories;
    std::size_t size() const { return directories.size(); }
};

// Main-tree Directory `first` with its sub-tree, as they are now; the items
// are written to `file` (replaced).
Result<CopiedDirectories> copyDirectories(const OpenBook& book, std::size_t first,
                                          const std::filesystem::path& file);

// The copied items stored as new items of the session files; the nodes to
// put into the tree, each with a new Directory ID (an ID names one
// Directory: links and bookmarks find it by it).
Result<std::vector<tree::TreeNode>> storeCopied(OpenBook& book, const CopiedDirectories& copied);

}  // namespace qz::store
