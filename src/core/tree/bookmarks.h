// A reader's marks on a Book: Directory bookmarks and in-page bookmarks.
//
// In the session every mark holds its Directory by identity (DirectoryId),
// so inserting, moving, sorting or deleting Directories never makes a mark
// point at another one. On disk a Directory is named by the GUID in its
// record; the Book itself keeps only the bookmark flag of each record.
//
// The per-user file (one per Book, text, UTF-8):
//
//   qzdoc-marks 1
//   L                        the Directory bookmarks are the D lines (even
//                            none): the Book's flags may be older
//   D <guid>                 a Directory bookmark, in list order
//   P <guid> <place>         an in-page bookmark; the place is the text
//                            selected in a web Page, the caret position of
//                            a rich-text Page, or empty; "\" and line
//                            breaks escaped as \\, \n, \r
//
// A Directory without a GUID (Books of old versions) is named "#<index>",
// its absolute index when the file was written: the best such a Book
// allows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "tree/book_tree.h"

namespace qz::tree {

// What the per-user file holds, Directories by their stored names.
struct StoredMarks {
    struct Place {
        std::string directory{};
        std::string place{};
        bool operator==(const Place&) const = default;
    };
    // Whether `directories` is the list, rather than the Book's flags.
    bool listed = false;
    std::vector<std::string> directories{};
    std::vector<Place> inPage{};
    bool empty() const { return !listed && directories.empty() && inPage.empty(); }
    bool operator==(const StoredMarks&) const = default;
};

std::string encodeMarks(const StoredMarks& marks);
// Damaged when the bytes are not a marks file of this program.
Result<StoredMarks> decodeMarks(std::string_view bytes);

// The files of earlier versions, which stored absolute indexes. The
// Directory bookmark file: int32 N, then N int32 indexes, little-endian.
Result<std::vector<long>> decodeOldDirectoryBookmarks(std::string_view bytes);
// The two parallel line lists of in-page bookmarks: places (GBK, given
// back in UTF-8) and indexes.
struct OldInPageMark {
    long index = 0;
    std::string place;
};
Result<std::vector<OldInPageMark>> decodeOldInPageBookmarks(std::string_view places,
                                                            std::string_view indexes);

// The file name a Book's id gives below a folder of per-user files. The id
// comes from the Book: one that is not a plain name (letters, digits, "_",
// "-", ".", not leading) is written in hex after an "x", so that no id
// leads out of the folder and two ids never share a file. Empty for an
// empty id: such a Book keeps no per-user files.
std::string perUserFileName(std::string_view bookId);
// A Book's marks file and notes file in the user's data folder; empty for
// a Book without an id.
std::filesystem::path marksFilePath(const std::filesystem::path& dataFolder,
                                    std::string_view bookId);
std::filesystem::path notesFilePath(const std::filesystem::path& dataFolder,
                                    std::string_view bookId);

// Reads the marks file at `file`: empty marks when there is none. A file
// that cannot be read or decoded is renamed aside (".damaged", numbered
// when taken) and never deleted; the error names where it went.
Result<StoredMarks> loadMarksFile(const std::filesystem::path& file);
// Writes the marks whole, atomically; empty marks remove the file.
Status saveMarksFile(const std::filesystem::path& file, const StoredMarks& marks);

struct InPageMark {
    DirectoryId directory = 0;
    std::string place;
};

class Bookmarks {
  public:
    // After a Book is opened. The Directory bookmarks are the flagged
    // Directories in tree order, unless `stored` holds a list (the user's
    // last word, for a Book that was not saved since): then that list, and
    // the flags follow it. Names that no Directory answers are dropped.
    void load(BookTree& tree, const StoredMarks& stored);
    void clear();

    const std::vector<DirectoryId>& directories() const { return directories_; }
    const std::vector<InPageMark>& inPage() const { return inPage_; }

    // Bookmarks absolute Directory `index`; false (nothing changes) when it
    // is bookmarked already or there is no such Directory.
    bool addDirectory(BookTree& tree, std::size_t index);
    // Removes bookmark `row`, clearing its Directory's flag; false when
    // there is no such row.
    bool removeDirectory(BookTree& tree, std::size_t row);
    void addInPage(DirectoryId directory, std::string place);
    bool removeInPage(std::size_t row);

    // The absolute index a mark's Directory has now; nullopt when it is in
    // the recycle bin or gone.
    static std::optional<std::size_t> indexOf(const BookTree& tree, DirectoryId id);

    // The marks as the file stores them (listed); marks whose Directory is
    // gone (purged from the bin) are left out.
    StoredMarks stored(const BookTree& tree) const;

  private:
    std::vector<DirectoryId> directories_;
    std::vector<InPageMark> inPage_;
};

// The stored name of a Directory (its GUID, or "#<absolute index>").
std::string storedName(const TreeNode& node, std::size_t absolute);
// Translates the indexes of the old files into stored names; indexes
// beyond the tree are dropped.
StoredMarks marksFromOldFiles(const BookTree& tree, const std::vector<long>& directories,
                              const std::vector<OldInPageMark>& inPage);

}  // namespace qz::tree
