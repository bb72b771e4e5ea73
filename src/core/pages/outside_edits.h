// Files handed to outside programs (a web Page to a web editor, an Office
// Page to its program) and whether they were saved there since. A change is
// told by the file's nanosecond modification time, size and content hash
// together: a save within the same second, or one that keeps the time, is
// still seen, and a touch that leaves the bytes alone is not taken back.
// Any number of files are tracked at once, each for its Directory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qz::pages {

struct FileStamp {
    std::int64_t mtimeNs = 0;
    std::uint64_t size = 0;
    std::uint64_t hash = 0;
    bool exists = false;
    bool operator==(const FileStamp&) const = default;
};

// The stamp of `file` now (exists false when it cannot be read).
FileStamp stampFile(const std::filesystem::path& file);

class OutsideEdits {
  public:
    struct Entry {
        std::string directoryId;  // the Directory the file belongs to
        std::filesystem::path file;
        FileStamp stamp;  // as last handed over or taken back
    };
    // Tracks `file` for `directoryId` from now on; a file tracked already
    // is stamped afresh.
    void track(const std::string& directoryId, const std::filesystem::path& file);
    void forget(const std::filesystem::path& file);
    // The files whose content changed since they were stamped, each stamped
    // afresh (so a change is reported once). Deleted files are ignored.
    std::vector<Entry> takeChanged();
    const std::vector<Entry>& entries() const { return entries_; }

  private:
    std::vector<Entry> entries_;
};

}  // namespace qz::pages
