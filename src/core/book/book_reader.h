// Reading the items of an open Book: the Book file held open and where its
// items lie (its layout, the session files).
//
// Thread safety: a BookReader never changes once made and reads only by
// position, so any thread may call it at any time for as long as it holds
// it; the open Book makes a new one whenever its file, layout or session
// changes, and a reader kept meanwhile goes on reading the file it was
// made with.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "book/item_locator.h"
#include "book/session_files.h"
#include "common/result.h"
#include "format/book_layout.h"
#include "format/content_record.h"
#include "format/data_file.h"
#include "format/directory_record.h"
#include "format/packed_folder.h"
#include "tree/directory_tree.h"

namespace qz::store {

// The most a Book's data may hold: 2 x 1,024,000,000 bytes. Positions in
// the records are 32-bit; past this they would wrap.
inline constexpr std::uint64_t kMaxBookData = 2048000000ull;

// Which of a Directory's items to verify.
struct StoredItems {
    bool page = true, link = true, music = true, summary = true, attachments = true;
};

class BookReader {
  public:
    // No Book file: items lie in the session files only.
    BookReader() = default;
    BookReader(std::shared_ptr<const DataFile> file, std::filesystem::path path,
               const BookLayout& layout, SessionFiles session, LargeData large = {});

    // The held Book file (closed when there is none) and its name.
    const DataFile& file() const { return *file_; }
    const std::filesystem::path& path() const { return path_; }
    const BookLayout& layout() const { return layout_; }
    const SessionFiles& session() const { return session_; }
    // Where a Directory's items lie.
    ItemLocator locator() const;

    // The Page content of a record (decoded for stored Content records),
    // without its text part, handed to `sink` in pieces: a Page of any size
    // is read in constant memory. Returns its size.
    Result<std::uint64_t> copyPage(const DirectoryRecord& r, const ByteSink& sink) const;
    // The Page's size, from the record's size fields, without decoding it.
    Result<std::uint64_t> pageSize(const DirectoryRecord& r) const;
    // A web Page (kind 10) into `folder`: its packed folder, the page with
    // its side files; a Page stored as one Content record becomes
    // "page.htm". Returns the page to show. Side files whose names would
    // land outside `folder` are not written; `refused`, when given, gets
    // their names (GBK). A file that cannot be written fails it.
    Result<std::filesystem::path> unpackWebPage(const DirectoryRecord& r,
                                                const std::filesystem::path& folder,
                                                std::vector<std::string>* refused) const;
    // Texts (GBK) of a record: the summary; the path or address a linked
    // Directory points at; a rich-text Page's link data; the text part
    // stored behind a Page; a web Page's main page without its side files.
    // Empty when there is none.
    Result<std::string> readSummary(const DirectoryRecord& r) const;
    Result<std::string> readLinkText(const DirectoryRecord& r) const;
    Result<std::string> readPageLinkData(const DirectoryRecord& r) const;
    Result<std::string> readTextPart(const DirectoryRecord& r) const;
    Result<std::string> readWebMainPage(const DirectoryRecord& r) const;

    // Raw bytes of an item: `length` bytes at 1-based `position` of `kind`
    // under `selector`.
    // `owner`: the Directory's record (needed in very-large-file mode).
    Result<std::vector<std::uint8_t>> readItemBytes(ItemKind kind, std::uint8_t selector,
                                                    std::uint64_t position, std::uint64_t length,
                                                    const DirectoryRecord* owner = nullptr) const;
    // The Content record of `length` bytes that starts `skip` bytes after
    // 1-based `position`, decoded into `sink`; returns the decoded size.
    Result<std::uint64_t> copyRecord(ItemKind kind, std::uint8_t selector, std::uint64_t position,
                                     std::uint64_t skip, std::uint64_t length, const ByteSink& sink,
                                     const DirectoryRecord* owner = nullptr) const;

    // Reads and verifies the items `which` of a record without keeping
    // anything; each damaged one is reported to `report` by name. `stop`,
    // when set, cuts it short. Returns how many were damaged.
    std::size_t verifyItems(const DirectoryRecord& r, const StoredItems& which,
                            const std::function<void(std::string_view)>& report,
                            const std::atomic<bool>* stop = nullptr) const;

    // Unpacks one of the Book file's packed folders below `target`.
    Result<UnpackReport> unpackSection(const Area& area, const std::filesystem::path& target) const;
    // The summary-search list of `nodes`: line N is the N-th one's summary,
    // upper-cased, on one line; nullopt when none of them has a summary.
    Result<std::optional<std::string>> summaryIndexText(
        std::span<const tree::TreeNode> nodes) const;
    // A side-folder image holding `zydata` (and, with `keepOld`, the files
    // of the Book file's own image) and the interface files of
    // `interfaceFolder` (when not empty).
    Result<std::vector<std::uint8_t>> sideFolderImageWith(
        std::string_view zydata, bool keepOld,
        const std::filesystem::path& interfaceFolder = {}) const;

  private:
    Result<std::string> readTextItem(const Result<ItemLocation>& where, std::uint32_t length) const;

    std::shared_ptr<const DataFile> file_ = std::make_shared<const DataFile>();
    std::filesystem::path path_;
    BookLayout layout_;
    SessionFiles session_;
    LargeData large_;
};

}  // namespace qz::store
