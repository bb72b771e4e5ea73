/*
 * Holds an open Book's state: its data file, session folder and work lock, appender, large-data
 * settings and Directory tree. Reads go through a shared BookReader that refreshReader rebuilds
 * after the file, path, layout, session or large-data state changes. close drops all of these and
 * removes the work folder. resetToEmpty and createNew build a fresh Book on a new session. Size
 * checks add up the session data files, plus the Book file while Pages lie in it, against
 * kMaxBookData, and index-based reads look the Directory up in the tree and pass its record on.
 */
#include "book/open_book.h"

#include <unistd.h>

#include <algorithm>
#include <system_error>

#include "book/book_reader.h"
#include "book/item_files.h"
#include "book/remembered_passwords.h"
#include "book/save_temporary.h"
#include "book/session_items.h"
#include "common/byte_io.h"
#include "format/content_kind.h"
#include "format/content_record.h"
#include "format/content_record_file.h"
#include "format/embedded_book.h"
#include "format/packed_folder.h"
#include "format/password_field.h"
#include "text/atomic_file.h"
#include "text/gbk_bytes.h"
#include "text/gbk_codec.h"
#include "text/version.h"
#include "tree/names.h"

namespace qz::store {

namespace fs = std::filesystem;
using text::versionGreater;
using text::versionLess;

OpenBook::OpenBook(BookContext context) : ctx_(std::move(context)) {}

// Closing here releases the work lock and removes this process's work folder.
OpenBook::~OpenBook() {
    close();
}

void OpenBook::tell(std::string_view text) const {
    if (ctx_.prompter) ctx_.prompter->message(text);
}

void OpenBook::warn(std::string text) {
    tell(text);
    warnings_.push_back(std::move(text));
}

void OpenBook::close() {
    ++closings_;
    // A reader still held elsewhere (a save being written) keeps its file.
    file_ = std::make_shared<DataFile>();
    bookItemsVerified_ = false;
    // Only the folder this process made goes; in browse mode the random
    // levels above it go too once empty.
    if (workLock_.held()) {
        const fs::path folder = workLock_.folder();
        workLock_.release();
        removeWithEmptyParents(folder, ctx_.workRoot);
    }
    session_ = SessionFiles{};
    appender_ = SessionAppender{};
    large_ = LargeData{};
    tree_.reset();
    open_ = false;
    bookmarksChanged_ = false;
    path_.clear();
    // Rebuilt last so the new reader sees the emptied file, path, session and large-data state.
    refreshReader();
}

// The work lock is taken only once per open Book, and a later session reuses it. If taking the
// lock fails, the new session folder is deleted and session_ emptied.
Status OpenBook::takeSession(const fs::path& parent) {
    auto session = SessionFiles::create(parent);
    if (!session) return session.error();
    session_ = std::move(*session);
    if (!workLock_.held()) {
        auto lock = WorkFolderLock::take(session_.folder(), !ctx_.recoverable);
        if (!lock) {
            std::error_code ec;
            fs::remove_all(session_.folder(), ec);
            session_ = SessionFiles{};
            return lock.error();
        }
        workLock_ = std::move(*lock);
    }
    // The appender and reader are rebuilt because both are constructed from session_.
    appender_ = SessionAppender(session_);
    refreshReader();
    return Ok{};
}

Status OpenBook::resetToEmpty() {
    close();
    if (auto r = takeSession(ctx_.workRoot); !r) return r;
    header_ = BookHeader::makeNew(ctx_.programName);
    settings_ = SettingsBlock{};
    layout_ = BookLayout{};
    // Refreshed again because takeSession built the reader with the previous layout_.
    refreshReader();
    interface_ = {};
    notice_.clear();
    bookId_.clear();
    annotationRecord_.clear();
    openMode_ = OpenMode::Normal;
    besideWriter_ = false;
    dataError_ = false;
    warnings_.clear();
    start_ = bookLength_ = 0;
    pagesInBookFile_ = false;
    recorded_.reset();
    return Ok{};
}

Status OpenBook::createNew() {
    // Refused while a save is running; on success the Book is NewUnsaved with fresh settings.
    if (auto busy = notSaving(); !busy) return busy;
    if (auto r = resetToEmpty(); !r) return r;
    // A new Book's bookmark file is named after its creation time.
    settings_.setBookmarkFileName(newBookmarkFileName());
    bookId_ = settings_.bookId();
    state_ = ChangeState::NewUnsaved;
    return Ok{};
}

ItemLocator OpenBook::locator() const {
    return reader_->locator();
}

Status OpenBook::unpackSection(const Area& area, const fs::path& target) const {
    auto report = reader_->unpackSection(area, target);
    if (!report) {
        // NoSpace is shown through the prompter and returned as a shown error; other errors pass
        // on unchanged.
        if (report.error().code == ErrorCode::NoSpace) {
            tell(report.error().message);
            return shownError(ErrorCode::NoSpace, report.error().message);
        }
        return report.error();
    }
    return Ok{};
}

Result<std::uint64_t> OpenBook::pageSize(std::size_t index) const {
    const tree::TreeNode* n = tree_.node(index);
    if (!n) return makeError(ErrorCode::Index, "no such Directory");
    return reader_->pageSize(n->record);
}

Result<std::string> OpenBook::readPageLinkData(std::size_t index) const {
    const tree::TreeNode* n = tree_.node(index);
    if (!n) return makeError(ErrorCode::Index, "no such Directory");
    return reader_->readPageLinkData(n->record);
}

void OpenBook::refreshReader() {
    reader_ = std::make_shared<const BookReader>(file_, path_, layout_, session_, large_);
}

bool OpenBook::holdsFile(const fs::path& path) const {
    auto held = file_->identity();
    auto other = identityOf(path);
    // False when either identity cannot be had, so a closed Book holds no file.
    return held && other && held->sameFile(*other);
}

namespace {

using format::kAttachmentEntryBytes;
using format::kAttachmentHeaderBytes;

std::uint64_t sizeOf(const fs::path& p) {
    std::error_code ec;
    auto n = fs::file_size(p, ec);
    // A missing or unreadable file counts as 0 bytes.
    return ec ? 0 : n;
}

}  // namespace

std::uint64_t OpenBook::dataSize() const {
    std::uint64_t total = 0;
    for (auto kind : {SessionFileKind::Pages, SessionFileKind::Links, SessionFileKind::Music,
                      SessionFileKind::Attachments, SessionFileKind::Summaries})
        if (!session_.folder().empty()) total += sizeOf(session_.file(kind));
    // The Book file counts while Pages lie in it: from its opening or last
    // save on (kept, not recounted at every store, so counted generously).
    if (file_->isOpen() && pagesInBookFile_) total += file_->size();
    return total;
}

bool OpenBook::withinSizeLimit(std::uint64_t more, const DirectoryRecord* owner) const {
    if (large_.mode == DataMode::LargeFile) return largeWithinLimit(more);
    std::uint64_t held = dataSize();
    // In very-large mode, the owner's own data file counts as well as the session files.
    if (large_.mode == DataMode::VeryLargeFile && owner)
        if (auto file = directoryDataFile(large_.folder, *owner)) held += sizeOf(*file);
    // Testing more first and then held against kMaxBookData - more avoids overflow. With a limit
    // of 100, held 60 and more 50 fails, since 60 > 50.
    return more <= kMaxBookData && held <= kMaxBookData - more;
}

// Returns the largest total any single data file could reach. In LargeFile mode, that is each
// large file plus the session file of the same kind. In VeryLargeFile mode, it is each Directory's
// file in the main tree or bin plus all session data.
std::uint64_t OpenBook::fullestDataFile() const {
    std::uint64_t fullest = dataSize();
    if (large_.mode == DataMode::LargeFile) {
        for (std::size_t k = 0; k < kSessionFileKinds; ++k)
            fullest = std::max(fullest,
                               sizeOf(large_.files[k]) +
                                   (session_.folder().empty()
                                        ? 0
                                        : sizeOf(session_.file(static_cast<SessionFileKind>(k)))));
    } else if (large_.mode == DataMode::VeryLargeFile) {
        const std::uint64_t session = dataSize();
        for (const auto* t : {&tree_.main(), &tree_.bin()})
            for (const auto& n : t->nodes())
                if (auto file = directoryDataFile(large_.folder, n.record))
                    fullest = std::max(fullest, sizeOf(*file) + session);
    }
    return fullest;
}

Status OpenBook::checkSizeLimit(std::uint64_t more, const DirectoryRecord* owner) const {
    // Like withinSizeLimit, but on failure it also tells the user and returns a shown error.
    if (withinSizeLimit(more, owner)) return Ok{};
    tell(msg::kTooLarge);
    return shownError(ErrorCode::TooLarge, msg::kTooLarge);
}

Result<tree::StoredItem> OpenBook::append(Item item, std::span<const std::uint8_t> content) {
    // An empty session folder means no Book is open: close clears it and takeSession sets it.
    if (session_.folder().empty()) return makeError(ErrorCode::State, "no Book is open");
    return SessionItemWriter(appender_).append(item, content);
}

Result<std::uint64_t> OpenBook::copyPage(std::size_t index, const ByteSink& sink) const {
    const tree::TreeNode* n = tree_.node(index);
    if (!n) return makeError(ErrorCode::Index, "no such Directory");
    return copyPage(n->record, sink);
}

Status OpenBook::copyPageToFile(std::size_t index, const fs::path& target) const {
    return text::writeStreamAtomically(target, [&](const text::ChunkWriter& write) -> Status {
        auto r = copyPage(index, write);
        if (!r) return r.error();
        return Ok{};
    });
}

Result<std::string> OpenBook::readSummary(std::size_t index) const {
    const tree::TreeNode* n = tree_.node(index);
    if (!n) return makeError(ErrorCode::Index, "no such Directory");
    return readSummary(n->record);
}

Result<std::string> OpenBook::readLinkText(std::size_t index) const {
    const tree::TreeNode* n = tree_.node(index);
    if (!n) return makeError(ErrorCode::Index, "no such Directory");
    return readLinkText(n->record);
}

Status OpenBook::removePage(std::size_t index) {
    if (readingMode()) return makeError(ErrorCode::ReadingMode);
    if (index >= tree_.main().size()) return makeError(ErrorCode::Index, "no such Directory");
    auto& r = tree_.main()[index].record;
    // Nothing to remove when both are zero, so Ok is returned without marking the Book changed.
    if (r.flen() == 0 && r.ft() == 0) return Ok{};
    r.setFt(0);
    r.setFlen(0);
    r.setHtl(0);
    tree_.dataChanged(index);
    state_.mark();
    return Ok{};
}

Result<std::vector<std::uint8_t>> OpenBook::readPage(std::size_t index) const {
    std::vector<std::uint8_t> out;
    // Gathers every piece in memory, unlike copyPageToFile, which streams to the target.
    auto r = copyPage(index, [&](std::span<const std::uint8_t> p) {
        out.insert(out.end(), p.begin(), p.end());
        return true;
    });
    if (!r) return r.error();
    return out;
}

std::size_t OpenBook::verifyDirectory(std::size_t index,
                                      const std::function<void(std::string_view)>& report) const {
    const tree::TreeNode* n = tree_.node(index);
    // An unknown index verifies nothing and reports 0.
    if (!n) return 0;
    return verifyItems(n->record, StoredItems{}, report);
}

}  // namespace qz::store
