// Packed folders: one file and one folder tree stored inside a Book as a
// sequence of entries (1 folder, 2 file, 100 end), every file as a Content
// record. Names in a packed folder come from outside: the reader never
// writes anywhere but below its target folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace qz::store {

class DataFile;
class RecordCache;
class RecordSource;

// The message that stops packing a folder whose path is too long.
inline constexpr const char* kFolderNameTooLong = "目录名太长!";

// Appends a packed folder of `mainFile` and `folder` (either may be absent)
// to the end of `out`; folder paths are stored relative to the main file's
// folder (without a main file, the folder's parent). Returns the bytes
// written, the leading 32-bit zero included. Files whose names contain
// "noqzsave" and "Thumbs.db" are skipped; a main file named "x_ytmpf..." is
// stored as "x.htm"; a missing "name.files" folder is replaced by
// "name_files". On failure the data file is cut back to where it was.
Result<std::uint64_t> writePackedFolder(DataFile& out,
                                        const std::optional<std::filesystem::path>& mainFile,
                                        const std::optional<std::filesystem::path>& folder);

// A folder tree held in memory instead of written out: each file's bytes,
// or the file on disk that holds them (`from`), by its path; a folder is
// an entry without a file.
struct HeldFile {
    std::string bytes;
    std::filesystem::path from;  // not empty: read from there when packed
};
using HeldTree = std::map<std::filesystem::path, std::optional<HeldFile>>;

// The bytes writePackedFolder would append for `mainFile` and `folder`
// had `tree` been written out where its paths say, built in memory (the
// files compressed on the calling thread; those of the folder through
// `records` when given).
Result<std::vector<std::uint8_t>> packHeldFolder(
    const HeldTree& tree, const std::optional<std::filesystem::path>& mainFile,
    const std::optional<std::filesystem::path>& folder, RecordCache* records = nullptr);

struct UnpackReport {
    // The first file restored directly in the target folder, if any.
    std::optional<std::filesystem::path> firstFile;
    std::uint64_t files = 0;
    // Names refused because they would have landed outside the target (GBK).
    std::vector<std::string> refused;
};

// Restores the packed folder of `length` bytes at `position` below
// `target`. Stops at the first entry that is neither folder nor file, at
// the end of the data or when `length` is used up. Before anything is
// written, the sizes the files declare are added up: more than `budget`
// bytes, or more than the target's file system has free, is refused
// ("no-space"); every file is then cut off at its declared size. A file
// that cannot be extracted fails the whole call.
Result<UnpackReport> readPackedFolder(const DataFile& in, std::uint64_t position,
                                      std::uint64_t length, const std::filesystem::path& target,
                                      std::uint64_t budget = UINT64_MAX);

// The first file of a packed folder whose name (its last part) equals
// `name`, in memory, at most `limit` bytes; nullopt when there is none.
Result<std::optional<std::vector<std::uint8_t>>> packedFileNamed(const DataFile& in,
                                                                 std::uint64_t position,
                                                                 std::uint64_t length,
                                                                 std::string_view name,
                                                                 std::uint64_t limit);

// Whether the bytes at `position` start a packed folder (its leading zero
// and an entry type), not a single Content record.
bool looksLikePackedFolder(const DataFile& in, std::uint64_t position, std::uint64_t length);
bool looksLikePackedFolder(const RecordSource& in, std::uint64_t position, std::uint64_t length);
// Decodes every file of a packed folder without writing it; the number of
// files, or the first damage found.
Result<std::uint64_t> verifyPackedFolder(const DataFile& in, std::uint64_t position,
                                         std::uint64_t length);
// The same for one read already (a file's bytes in memory, say).
Result<std::uint64_t> verifyPackedFolder(const RecordSource& in, std::uint64_t position,
                                         std::uint64_t length);

// The main page of a packed folder (its first file outside any folder)
// in memory, at most `limit` bytes; nullopt when it has none.
Result<std::optional<std::vector<std::uint8_t>>> packedMainFile(const DataFile& in,
                                                                std::uint64_t position,
                                                                std::uint64_t length,
                                                                std::uint64_t limit);

// The bytes the files of a packed folder declare they unpack to.
Result<std::uint64_t> packedFolderSize(const DataFile& in, std::uint64_t position,
                                       std::uint64_t length);

// The path below `target` that a stored relative name (GBK, "\" or "/"
// separated) denotes; nullopt when it is absolute, climbs with "..", or
// resolves outside `target` (through a link, say).
std::optional<std::filesystem::path> confinedPath(const std::filesystem::path& target,
                                                  std::string_view storedName);

}  // namespace qz::store
