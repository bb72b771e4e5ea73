// The open Book: the Book file held open for reading, its header, settings
// and layout, the Directory trees with their records, the session files and
// the state of changes. Opening checks the file; saving writes it anew.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "book/book_context.h"
#include "book/book_opening.h"
#include "book/book_reader.h"
#include "book/item_locator.h"
#include "book/save_temporary.h"
#include "book/session_append.h"
#include "book/session_files.h"
#include "book/work_folder.h"
#include "common/progress.h"
#include "common/prompter.h"
#include "common/result.h"
#include "format/book_file.h"
#include "format/change_state.h"
#include "format/content_record.h"
#include "format/data_file.h"
#include "format/text_format_block.h"
#include "tree/book_tree.h"
#include "tree/item_writer.h"

namespace qz::store {

class PendingSave;
struct BookSections;
struct SaveSnapshot;
struct WrittenBook;

// Save modes.
// The passwords of the header.
enum class BookPassword { Open, Edit };

enum class SaveMode : int { Save = 0, SaveAs = 1, ReaderBuild = 2, Upgrade = 5 };

// An edited rich-text Page as the editor hands it over for storing.
struct RichTextPage {
    std::string content;     // RTF, or plain GBK text when `plainText`
    bool plainText = false;  // stored as plain text (smaller, no formats)
    std::string text;        // the editor's text as plain GBK: emptiness, text part
    // The Page's link data (GBK): none keeps what the Directory has, empty
    // drops it.
    std::optional<std::string> linkData{};
};
// Stored Pages at least this long also get their text for searching.
inline constexpr std::uint32_t kTextPartFrom = 32769;
// Above this a stored Page is warned about.
inline constexpr std::uint64_t kLargeRichText = 2097152;

// A Page written to the session Page file and not yet any Directory's:
// what a Directory record needs to point at it.
struct StoredPage {
    std::uint32_t ft = 0;  // 1-based position of its leading zero
    std::uint32_t flen = 0;
    std::uint32_t htl = 0;
    std::uint8_t kind = 0;
    bool plainText = false;  // a text file stored as it is (lks -1)
};

// Compaction of a large-file Book's data files: a file is rewritten when at
// least this many of its bytes are unused.
struct CompactThresholds {
    std::uint64_t pages = 11ull << 20, links = 1ull << 20, music = 1ull << 20,
                  attachments = 6ull << 20, summaries = 1ull << 20;
    static CompactThresholds always() { return {1, 1, 1, 1, 1}; }
};
struct CompactReport {
    bool compacted = false;  // false: no file had enough unused space
    std::uint64_t freedBytes = 0;
};

// The open Book owns its Directories' items: tree operations store the
// items they make through it (tree::ItemWriter).
class OpenBook : public tree::ItemWriter {
  public:
    explicit OpenBook(BookContext context);
    ~OpenBook() override;
    OpenBook(const OpenBook&) = delete;
    OpenBook& operator=(const OpenBook&) = delete;

    // An empty new Book (state 0) with fresh session files.
    Status createNew();

    // Checks and opens a Book file. `start` is E for a Book inside an
    // executable (nullopt: found from the file's footer when it has one,
    // else 0).
    // `progress`, when given, follows the steps and can cancel the opening,
    // which then leaves an empty Book. The checks and the reading are
    // BookOpener's (book/book_opening.h); this Book takes over what it read.
    Status open(const std::filesystem::path& path,
                std::optional<std::uint64_t> start = std::nullopt, Progress* progress = nullptr);

    // The full save; see SaveMode. `progress`, when given, follows it and
    // can cancel it: a cancelled save leaves the old Book. The same as
    // prepareSave, write and finish on this thread.
    Status save(const std::filesystem::path& target, SaveMode mode, Progress* progress = nullptr) {
        return savefile1(target, mode, progress);
    }
    // A save that writes on another thread while this one goes on editing
    // (see PendingSave, book/pending_save.h). Here: the checks, the bin's
    // items moved into the session files, the target claimed, and a
    // snapshot of everything the save writes but the items themselves.
    Result<std::unique_ptr<PendingSave>> prepareSave(const std::filesystem::path& target,
                                                     SaveMode mode);
    // Whether a PendingSave is outstanding.
    bool saving() const { return pendingSave_; }
    // Writes the sub-tree of main-tree Directory `first` as a Book.
    Status savePartial(const std::filesystem::path& target, std::size_t first,
                       Progress* progress = nullptr);
    // Appends the Book, or the sub-tree of `first`, to `build` (a Reader
    // build, its program part written there), opening in `openMode` there,
    // and puts it in the place of `target`, which `claim` holds. The Book's
    // own open mode stays as it was. The build is removed on failure.
    Status saveIntoBuild(SaveTemporary build, const std::filesystem::path& target,
                         const TargetClaim& claim, std::optional<std::size_t> first,
                         OpenMode openMode, Progress* progress = nullptr);
    // Writes the Directory records back into the open Book file at their
    // own slots, when only bookmark flags changed since it was opened or
    // saved. The file is replaced as a whole (copy, patch, rename), so a
    // crash leaves the old Book or the new one.
    Status updateRecordsInPlace();
    // Whether closing has records to write back (see above).
    bool needsRecordUpdate() const {
        return open_ && state_ == ChangeState::Unchanged && bookmarksChanged_;
    }
    void setBookmarksChanged(bool on) {
        bookmarksChanged_ = on;
        ++bookmarkMarks_;
    }

    // --- Large-file Books (large_save.cpp): their items stay in the data
    // folder (see book/large_data.h).
    DataMode dataMode() const { return large_.mode; }
    const LargeData& largeData() const { return large_; }
    // The Save of a large-file Book: the session's items appended to the
    // data files, then the index written beside the Book and renamed over it.
    Status saveIndex(Progress* progress = nullptr);
    // Rewrites the data files of a large-file Book that hold enough unused
    // space (saved first; see large_save.cpp for how it stays atomic).
    Result<CompactReport> compactData(const CompactThresholds& limits = {},
                                      Progress* progress = nullptr);

    // Releases the Book: closes the file and removes the session folder.
    void close();

    const BookContext& context() const { return ctx_; }
    bool isOpen() const { return open_; }
    const std::filesystem::path& path() const { return path_; }
    std::uint64_t start() const { return start_; }
    BookHeader& header() { return header_; }
    const BookHeader& header() const { return header_; }
    SettingsBlock& settings() { return settings_; }
    const SettingsBlock& settings() const { return settings_; }
    const BookLayout& layout() const { return layout_; }
    tree::BookTree& tree() { return tree_; }
    const tree::BookTree& tree() const { return tree_; }
    const SessionFiles& session() const { return session_; }
    // Every append to the session files goes through it (one at a time per
    // file, cut back when it fails).
    const SessionAppender& appender() const { return appender_; }
    OpenMode openMode() const { return openMode_; }
    bool readingMode() const { return openMode_ != OpenMode::Normal; }
    // The state of changes; every change made through it is counted.
    ChangeTracker& state() { return state_; }
    ChangeState state() const { return state_; }
    bool dataError() const { return dataError_; }
    void setDataError(bool on) { dataError_ = on; }
    bool autoSave() const { return autoSave_; }
    void setAutoSave(bool on) { autoSave_ = on; }
    const std::string& notice() const { return notice_; }
    // The text the password prompt shows (GBK), "12." of the Book settings.
    void setNotice(std::string gbk) { notice_ = std::move(gbk); }
    const std::string& bookId() const { return bookId_; }
    // Non-fatal warnings of the last opening (the ".bj" check, repaired tree).
    const std::vector<std::string>& warnings() const { return warnings_; }
    // Opened to read while another program has it open to write: this is
    // the Book as last saved.
    bool besideWriter() const { return besideWriter_; }

    // Where a Directory's items lie now.
    ItemLocator locator() const;
    // The reads of the Book's items as they lie now, for any thread (see
    // BookReader): a reader kept by a worker goes on reading the file it
    // was made with after the Book opens or saves another.
    std::shared_ptr<const BookReader> reader() const { return reader_; }
    // Every item of the Book file `checked` reads was decoded whole (a
    // check in the background): when that file is still the one held, the
    // next save need not decode its items again.
    void noteHeldItemsVerified(const BookReader& checked) {
        if (&checked.file() == file_.get()) bookItemsVerified_ = true;
    }
    // True when `path` names the Book file held open (the same file, by
    // device and inode, whatever the name).
    bool holdsFile(const std::filesystem::path& path) const;

    // The bytes the Book's data would take now (session files, and the
    // Book file while items still lie in it), and whether `more` bytes
    // still fit under kMaxBookData; when not, the user is told.
    //
    // The limit holds for every file items are kept in, since records
    // address them by 32-bit offsets: the Book file (with everything the
    // session adds), each large-file data file (with its session file),
    // and in very-large-file mode each Directory's data file (with the
    // session's items, which the next save may move there all). `owner`
    // names the Directory the bytes are for, where it is known.
    std::uint64_t dataSize() const;
    Status checkSizeLimit(std::uint64_t more,
                          const DirectoryRecord* owner = nullptr) const;  // tells the user
    bool withinSizeLimit(std::uint64_t more, const DirectoryRecord* owner = nullptr) const;
    // The fullest of those files as it would be after a save now: the
    // figure the limit is held against.
    std::uint64_t fullestDataFile() const;

    // Unpacks one of the Book's packed folders (Book settings, external
    // files, web template, side folder) below `target`, when a feature
    // needs it. Refused when the file system lacks room for what the
    // folder unpacks to; a failed extraction fails the whole call.
    Status unpackSection(const Area& area, const std::filesystem::path& target) const;
    // The Book settings files (book/book_settings_files.h) in the session
    // folder: taken out of the Book's section the first time a feature asks
    // for them; later calls keep what was edited there since.
    Status takeBookSettings() const;

    // Link data and summaries, appended to their session files.
    Result<tree::StoredItem> append(Item item, std::span<const std::uint8_t> content) override;
    // A media file as a Content record of the session music file (media_items.cpp).
    Result<tree::StoredItem> appendMusicFile(const std::filesystem::path& file);

    // Stores `file` as the Page of main-tree Directory `index`: appended to
    // the session Page file, kind from its extension.
    Status storePageFile(std::size_t index, const std::filesystem::path& file);
    // Appending Pages without giving them to a Directory (page_append.cpp).
    // They touch no Directory, so an import's worker calls them while the
    // tree is shown and edited elsewhere; appends to the Page file take
    // turns. `text` (GBK), when not empty, becomes the text part.
    // A file as it is (`kind`: from its extension when not given).
    Result<StoredPage> appendPageFile(const std::filesystem::path& file,
                                      std::optional<std::uint8_t> kind = std::nullopt,
                                      std::string_view text = {});
    // A Content record already built (`encodeSource`), as of a file of `kind`.
    Result<StoredPage> appendPageRecord(std::uint8_t kind, std::span<const std::uint8_t> record,
                                        std::string_view text = {});
    // A web page with its side folder, as a packed folder (kind 10).
    Result<StoredPage> appendWebPage(const std::filesystem::path& page,
                                     const std::optional<std::filesystem::path>& sideFolder,
                                     std::string_view text = {});
    // Stores `text` (GBK) as the index text of Directory `index`'s Page:
    // the Page is copied with the text behind it to the session Page file.
    Status storeIndexText(std::size_t index, std::string_view text);
    // Points main-tree Directory `index` at an appended Page.
    Status adoptPage(std::size_t index, const StoredPage& page);
    // Stores an edited rich-text Page as the Page of main-tree Directory
    // `index`: the record, then (for large Pages) its text part, then its
    // link data. False when the Directory takes nothing from the editor (a
    // link to a file or an address). Anything failing leaves the old Page.
    Result<bool> storeRichTextPage(std::size_t index, const RichTextPage& page);
    // Whether the rich-text Page of absolute Directory `index` wraps its
    // lines: 10 added to the record's word-wrap byte turns wrapping off.
    Status setWordWrap(std::size_t index, bool on);
    // --- The items of a Directory: the only place that reads or writes them.
    //
    // The Page content of absolute Directory `index` (decoded for stored
    // Content records), without its text part, handed to `sink` in pieces:
    // a Page of any size is read in constant memory. Returns its size.
    Result<std::uint64_t> copyPage(std::size_t index, const ByteSink& sink) const;
    // The same for a copy of a Directory's record taken on the GUI thread:
    // safe on a worker thread while the GUI works on (see BookReader; a
    // worker that outlives a save or an opening holds reader() instead).
    Result<std::uint64_t> copyPage(const DirectoryRecord& snapshot, const ByteSink& sink) const {
        return reader_->copyPage(snapshot, sink);
    }
    // The Page into a file, whole or not at all.
    Status copyPageToFile(std::size_t index, const std::filesystem::path& target) const;
    // A web Page (kind 10) into `folder`: its packed folder, the page with
    // its side files; a Page stored as one Content record (as a single
    // file) becomes "page.htm". Returns the page to show. Side files whose
    // names would land outside `folder` are not written; `refused`, when
    // given, gets their names (GBK). A file that cannot be written fails it.
    Result<std::filesystem::path> unpackWebPage(const DirectoryRecord& snapshot,
                                                const std::filesystem::path& folder,
                                                std::vector<std::string>* refused = nullptr) const {
        return reader_->unpackWebPage(snapshot, folder, refused);
    }
    // The Page's size, from its record's size fields, without decoding it.
    Result<std::uint64_t> pageSize(std::size_t index) const;
    // The same, in memory (for Pages that are shown or converted whole).
    Result<std::vector<std::uint8_t>> readPage(std::size_t index) const;
    // The summary text (GBK) of absolute Directory `index`; empty when none.
    Result<std::string> readSummary(std::size_t index) const;
    // The same from a record (a snapshot will do).
    Result<std::string> readSummary(const DirectoryRecord& r) const {
        return reader_->readSummary(r);
    }
    // The summary-search list of a Book open for reading ("zydata" in its
    // side-folder image): line N is Directory N's summary, upper-cased,
    // on one line. Empty when the Book has none.
    const std::vector<std::string>& summaryIndex() const { return summaryIndex_; }
    // The default text format of the Book's plain-text and new blank Pages
    // (its 396-byte block, written back at every save).
    TextFormatBlock textFormat() const { return TextFormatBlock(interface_); }
    void setTextFormat(const TextFormatBlock& b) { interface_ = b.bytes(); }
    // The title-line format ("txtbt" in the side-folder image) of a Book
    // open for reading; nullopt when it has none.
    const std::optional<TitleFormat>& titleFormat() const { return titleFormat_; }
    // Reads for a search, from a record (safe on a worker thread): the
    // text part stored behind a Page (its index text; empty when none),
    // a web Page's main page without its side files, a link's target.
    Result<std::string> readTextPart(const DirectoryRecord& r) const {
        return reader_->readTextPart(r);
    }
    Result<std::string> readWebMainPage(const DirectoryRecord& r) const {
        return reader_->readWebMainPage(r);
    }
    Result<std::string> readLinkText(const DirectoryRecord& r) const {
        return reader_->readLinkText(r);
    }
    // The path or web address a linked Directory points at (GBK); empty
    // for a Directory that is no link.
    Result<std::string> readLinkText(std::size_t index) const;
    // The Book's Annotations (GBK, CR LF), decoded from their stored record;
    // empty when there are none or the record cannot be read.
    std::string annotations() const;
    // Replaces them; written at the next save.
    void setAnnotations(std::string_view gbk);
    // The link data of a rich-text Page (its links to other Directories and
    // Annotations; GBK); empty when it has none.
    Result<std::string> readPageLinkData(std::size_t index) const;
    // Takes the Page off main-tree Directory `index` (its stored bytes go at
    // the next save).
    Status removePage(std::size_t index);

    // Changes the open or edit password: the new one twice, the old one
    // right (empty for none); the header is written back in place. The
    // edit password also makes a reading-mode Book editable for the session.
    Status changePassword(BookPassword which, std::string_view oldUtf8, std::string_view newUtf8,
                          std::string_view confirmUtf8);

    // Raw bytes of an item (attachment index entries, data headers):
    // `length` bytes at 1-based `position` of `kind` under `selector`.
    Result<std::vector<std::uint8_t>> readItemBytes(ItemKind kind, std::uint8_t selector,
                                                    std::uint64_t position, std::uint64_t length,
                                                    const DirectoryRecord* owner = nullptr) const {
        return reader_->readItemBytes(kind, selector, position, length, owner);
    }
    // The Content record of `length` bytes that starts `skip` bytes after
    // 1-based `position`, decoded into `sink`; returns the decoded size.
    Result<std::uint64_t> copyRecord(ItemKind kind, std::uint8_t selector, std::uint64_t position,
                                     std::uint64_t skip, std::uint64_t length, const ByteSink& sink,
                                     const DirectoryRecord* owner = nullptr) const {
        return reader_->copyRecord(kind, selector, position, skip, length, sink, owner);
    }

    // Reads and verifies every stored item of absolute Directory `index`
    // (Page, link data, music, summary, attachments) without keeping
    // anything; each damaged one is reported to `report` by name.
    std::size_t verifyDirectory(std::size_t index,
                                const std::function<void(std::string_view)>& report) const;
    // Which of a Directory's items to verify.
    using StoredItems = store::StoredItems;
    // The same for the items `which` of a record (a snapshot will do): safe
    // on a worker thread while nothing appends or saves meanwhile; `stop`,
    // when set, cuts it short.
    std::size_t verifyItems(const DirectoryRecord& record, const StoredItems& which,
                            const std::function<void(std::string_view)>& report,
                            const std::atomic<bool>* stop = nullptr) const {
        return reader_->verifyItems(record, which, report, stop);
    }

  private:
    // Kept name of save (book_save.cpp).
    Status savefile1(const std::filesystem::path& target, SaveMode mode, Progress* progress);
    // An opening's part (book_opening.cpp): the Book opened until now given
    // up, the session moved into a browse work folder, what it read taken
    // over.
    Status enterBrowseFolder();
    void takeOver(OpenedBook&& opened);
    Status resetToEmpty();
    void tell(std::string_view text) const;
    // Told to the user and kept in warnings().
    void warn(std::string text);
    Status takeSession(const std::filesystem::path& parent);
    // Writes a copy of the held Book file with `patch` applied and the Book
    // checksum recomputed, then puts it in the Book's place.
    Status rewriteHeldFile(const std::function<bool(DataFile&)>& patch);
    void holdFile(DataFile file);
    // Claims a save's target for the time it is written (see TargetClaim);
    // a refusal is told to the user.
    Result<TargetClaim> claimTarget(const std::filesystem::path& target) const;
    Status commitClaimed(SaveTemporary& temporary, const std::filesystem::path& target,
                         const TargetClaim& claim);

    Result<BookSections> indexSections(std::vector<DirectoryRecord> records) const;
    Status holdIndex(DataFile file);
    Status copyIndexIntoDataFolder() const;
    bool largeWithinLimit(std::uint64_t more) const;

    BookContext ctx_;
    LargeData large_;
    bool open_ = false;
    std::filesystem::path path_;
    // The Book file held open, shared with the readers made from it.
    std::shared_ptr<DataFile> file_ = std::make_shared<DataFile>();
    // Reads the items: made anew whenever the file, layout or session change.
    std::shared_ptr<const BookReader> reader_ = std::make_shared<const BookReader>();
    void refreshReader();
    std::uint64_t start_ = 0;
    std::uint64_t bookLength_ = 0;
    std::optional<FileIdentity> recorded_;  // the Book file at opening or the last save
    BookHeader header_;
    SettingsBlock settings_;
    BookLayout layout_;
    InterfaceBlock interface_{};
    std::string notice_;
    std::string bookId_;
    std::vector<std::uint8_t> annotationRecord_;  // stored form
    tree::BookTree tree_;
    SessionFiles session_;
    SessionAppender appender_;  // over session_
    // The folder this process made and owns: the session folder, or in
    // browse mode the random work folder that holds it.
    WorkFolderLock workLock_;
    bool bookmarksChanged_ = false;
    bool headerUpgraded_ = false;   // a header below "2.2" upgraded in memory
    bool pagesInBookFile_ = false;  // the held file's Page area is not empty
    // The held file was written by a whole save of ours, which decoded
    // every item it copied, or checked in the background: the next save
    // need not decode its items again.
    bool bookItemsVerified_ = false;
    OpenMode openMode_ = OpenMode::Normal;
    ChangeTracker state_ = ChangeState::NewUnsaved;
    bool dataError_ = false;
    bool autoSave_ = false;
    bool besideWriter_ = false;
    std::vector<std::string> warnings_;
    std::vector<std::string> summaryIndex_;
    std::optional<TitleFormat> titleFormat_;
    void loadSummaryIndex();
    // The session's Book settings files, packed for a save.
    Status addBookSettings(SaveSnapshot& snap) const;
    void loadTitleFormat();

    // Saving (book_save.cpp, save_writer.cpp, pending_save.cpp).
    friend class PendingSave;
    bool pendingSave_ = false;         // a PendingSave is outstanding
    std::uint64_t bookmarkMarks_ = 0;  // setBookmarksChanged calls
    std::uint64_t closings_ = 0;       // close() calls
    // Refused while a PendingSave is outstanding (ErrorCode::Busy).
    Status notSaving() const;
    // Main-tree Directories [first, end) and what is saved with them; the
    // Directories copied with `copy`, else the tree's own, which must then
    // stay as they are until the save is finished.
    SaveSnapshot snapshot(std::size_t first, std::size_t end, bool copy) const;
    Result<std::unique_ptr<PendingSave>> prepareSave(const std::filesystem::path& target,
                                                     SaveMode mode, bool copyTree);
    // Written, then committed, for the saves that keep the open Book as it is.
    Status writePart(const std::filesystem::path& target, SaveMode mode, std::size_t first,
                     std::size_t end, Progress* progress, std::optional<OpenMode> openMode);
    // The same into a target claimed already (and a Reader build's file).
    Status writeClaimed(const std::filesystem::path& target, const TargetClaim& claim,
                        SaveMode mode, std::size_t first, std::size_t end, Progress* progress,
                        std::optional<OpenMode> openMode, std::optional<SaveTemporary> build);
    Status consolidateBin();
    // The new file becomes the Book held open; edits made since `snap` was
    // taken are kept (pending_save.cpp).
    void adopt(WrittenBook&& w, const SaveSnapshot& snap, const std::filesystem::path& target);
};

// Messages of opening and saving.
namespace msg {
inline constexpr const char* kAlreadyOpen = errorText(ErrorCode::AlreadyOpen);
inline constexpr const char* kReaderDamaged = "文件已经被破坏，不能正常使用，请与制作者联系";
inline constexpr const char* kUnwritten = errorText(ErrorCode::Unwritten);
inline constexpr const char* kNewerVersion = errorText(ErrorCode::Newer);
inline constexpr const char* kBadFormat = errorText(ErrorCode::Format);
inline constexpr const char* kChangedHeader = "文件已被非法改动2,请关闭软件";
inline constexpr const char* kChangedBook = "文件已被非法改动1,请关闭软件";
inline constexpr const char* kIncomplete = "数据没有保存完整，可能导致后面目录的数据不对";
inline constexpr const char* kNewerRecords = errorText(ErrorCode::NewerRecords);
inline constexpr const char* kDataErrorSave = errorText(ErrorCode::DataError);
inline constexpr const char* kReadOnlyTarget = errorText(ErrorCode::ReadOnly);
inline constexpr const char* kTargetOpenFailed = errorText(ErrorCode::OpenTarget);
inline constexpr const char* kSaved = "数据保存成功";
inline constexpr const char* kTooLarge = errorText(ErrorCode::TooLarge);
inline constexpr const char* kWrongPassword = "密码错误";
}  // namespace msg

}  // namespace qz::store
