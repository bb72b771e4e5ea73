// Writing a new Book file from a snapshot of the open Book (core-internal).
//
// The snapshot holds everything a save writes but the items themselves;
// those are read through the Book's reader as it was when the snapshot was
// taken (the held file, and the session files, which only grow), by
// position. The writer touches nothing of the OpenBook, so it may run on
// any thread while the owning thread edits the Book.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "book/book_reader.h"
#include "book/open_book.h"
#include "book/save_temporary.h"
#include "tree/directory_tree.h"

namespace qz::store {

struct SaveSnapshot {
    std::shared_ptr<const BookReader> reader;  // where the items are read
    bool indexBackup = true;                   // see BookContext
    // Main-tree Directories [first, first + nodes().size()) as they were:
    // a copy for a save written beside the editor; the tree itself for one
    // written and finished at once, when nothing can change meanwhile.
    std::vector<tree::TreeNode> copiedNodes;
    std::span<const tree::TreeNode> liveNodes;
    bool copied = false;
    std::span<const tree::TreeNode> nodes() const {
        return copied ? std::span<const tree::TreeNode>(copiedNodes) : liveNodes;
    }
    std::size_t first = 0;
    bool partial = false;  // not the whole main tree
    BookHeader header;
    SettingsBlock settings;
    InterfaceBlock interfaceBlock{};
    std::string notice;
    std::vector<std::uint8_t> annotationRecord;
    // The Book settings section packed from the session's files; none keeps
    // the held Book's own.
    std::optional<std::vector<std::uint8_t>> bookSettings;
    std::filesystem::path interfaceFolder{};  // see BookContext
    bool open = false;       // a Book file is held (its kept sections are copied)
    bool dataError = false;  // a Book with a data error is saved as Normal
    // Every item in the held Book file was read back whole since it was
    // held: a save verifies only what it copies from elsewhere.
    bool bookItemsVerified = false;
    std::uint64_t changes = 0;  // the change count when it was taken
    std::uint64_t bookmarkMarks = 0;
    std::uint64_t closings = 0;  // the Book it was taken of is still open while equal
};

// What the writer tells: to the user on the owning thread, or kept for it.
struct SaveNotes {
    std::function<void(std::string_view)> message;
    std::function<void(std::string_view)> progress;
};

// The new Book written, complete and locked, not yet in its place.
struct WrittenBook {
    SaveTemporary temporary;
    std::uint64_t start = 0;
    BookHeader header;
    SettingsBlock settings;
    std::vector<DirectoryRecord> records;  // as written, one per snapshot node
};

// Writes the snapshot to a temporary file beside `target`, flushed with
// its mode (sealed). `openMode`, when given, is written in place of the
// Book's own. A Reader build is written into `build`, which holds its
// program part already, and gets its footer and the run permission.
Result<WrittenBook> writeSnapshot(const SaveSnapshot& snapshot, const std::filesystem::path& target,
                                  SaveMode mode, Progress* progress, const SaveNotes& notes,
                                  std::optional<OpenMode> openMode = std::nullopt,
                                  std::optional<SaveTemporary> build = std::nullopt);

}  // namespace qz::store
