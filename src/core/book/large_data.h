// Where the data of a large-file Book lies. Such a Book file holds only the
// index (header, records, tree, settings); the items live beside it:
// - large-file mode (data mode 1): five data files in "<stem>qz/", one per
//   item kind, laid out as the session files are;
// - very-large-file mode (data mode 2): one file per Directory, in
//   "supqz<stem>/<group>/<id>.da", starting with a small header and a copy
//   of the Directory's record.
// Every name below the data folder comes from the Book (its name, the
// record's group byte and id): it is outside input, confined to the folder.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "book/session_files.h"
#include "common/result.h"
#include "format/book_header.h"
#include "format/directory_record.h"

namespace qz {
class Prompter;
}

namespace qz::store {

// The data folders of a Book file, by mode.
std::filesystem::path largeDataFolder(const std::filesystem::path& book);
std::filesystem::path veryLargeDataFolder(const std::filesystem::path& book);
std::filesystem::path dataFolderOf(const std::filesystem::path& book, DataMode mode);

// The data file name of an item kind in large-file mode ("qzdatafile.yda" ...).
const char* largeDataFileName(SessionFileKind kind);

// `name` in `folder`: the entry of that name, else the one whose name
// differs only in ASCII case (a folder copied from a case-insensitive
// file system), else `folder / name`. Never leaves `folder`.
std::filesystem::path lookUpInFolder(const std::filesystem::path& folder, const std::string& name);

// What an open Book needs to find its items in the data folder.
struct LargeData {
    DataMode mode = DataMode::Inside;
    std::filesystem::path folder;
    // Large-file mode: the five data files, by SessionFileKind.
    std::array<std::filesystem::path, kSessionFileKinds> files{};

    bool active() const { return mode != DataMode::Inside; }
    // Set up for the Book at `book`: the folder and the data files' names.
    static LargeData of(const std::filesystem::path& book, DataMode mode);
};

// A very-large-file Directory's data file: "<folder>/<group>/<id>.da".
// Refused (ErrorCode::Refused) when the record's id could lead out of the
// folder or is empty.
Result<std::filesystem::path> directoryDataFile(const std::filesystem::path& folder,
                                                const DirectoryRecord& r);

// The leading bytes of a Directory data file before the first item: three
// integers, the 80-byte block, the record size and the record.
inline constexpr std::uint64_t kDirectoryFileHeadBytes = 12 + 80 + 4 + 296;
std::array<std::uint8_t, kDirectoryFileHeadBytes> directoryFileHead(const DirectoryRecord& r);

// The notice file "！说明！.txt" of a data folder.
Status writeNotice(const std::filesystem::path& folder, DataMode mode);

// Makes an empty Book file of `mode` (1 or 2) at `path` (".qzd" added or
// put in place of another extension) with its data folder. An existing
// file of any size is replaced only when `prompter` agrees; the new file
// is written beside and renamed into place. Returns the Book's path.
Result<std::filesystem::path> createLargeBook(const std::filesystem::path& path, DataMode mode,
                                              std::string_view programName, Prompter* prompter);

// A compaction interrupted between its commit and its end is finished
// (the new data files and index put in place); one interrupted before its
// commit is undone (its work files removed). Either way the Book and its
// data files agree afterwards. Nothing to do: Ok.
Status finishCompaction(const std::filesystem::path& book, const std::filesystem::path& folder);

// Names used by the compaction in the data folder.
inline constexpr const char* kCompactedIndex = "qzindex.new";     // written, not yet valid
inline constexpr const char* kCommittedIndex = "qzindex.commit";  // the commit point
std::string workFileName(SessionFileKind kind);                   // data file name + "1"

}  // namespace qz::store
