/*
 * Opens a Book stored in a file, possibly inside an executable, checks its header, signature and
 * checksums, and reads its sections into memory and session files. It also stores and reads Pages.
 * checkAndRead validates the file and hands over to open1qzdfile, which fills in the layout,
 * settings, tree, records and extracted folders. The Book file stays open as file_, under the
 * exclusive lock taken when it was checked. close and resetToEmpty clear that state and remove the
 * session folder.
 */
#include "store/open_book.h"

#include <system_error>

#include "common/byte_io.h"
#include "pages/content_kind.h"
#include "store/content_record.h"
#include "store/content_record_file.h"
#include "store/embedded_book.h"
#include "store/packed_folder.h"
#include "store/session_items.h"
#include "text/gbk_bytes.h"
#include "text/version.h"
#include "tree/names.h"

namespace qz::store {

namespace fs = std::filesystem;
using text::versionGreater;
using text::versionLess;

OpenBook::OpenBook(BookContext context) : ctx_(std::move(context)) {}

// Closing in the destructor also removes the session and browse folders from disk.
OpenBook::~OpenBook() {
    close();
}

void OpenBook::tell(std::string_view text) {
    if (ctx_.prompter) ctx_.prompter->message(text);
}

// Every failure reported through fail marks a data error, and savefile1 then refuses to save over
// the same file.
Error OpenBook::fail(const char* tag, int step, std::string detail) {
    dataError_ = true;
    return makeError(tag, "step " + std::to_string(step) + ": " + detail);
}

// Removes the session folder and any browse extraction root and resets the tree. The header,
// settings and layout are left for resetToEmpty to clear.
void OpenBook::close() {
    file_.close();
    if (!session_.folder().empty()) {
        std::error_code ec;
        fs::remove_all(session_.folder(), ec);
    }
    session_ = SessionFiles{};
    if (!browseRoot_.empty()) {
        std::error_code ec;
        fs::remove_all(browseRoot_, ec);
        browseRoot_.clear();
    }
    tree_.reset();
    open_ = false;
    path_.clear();
}

// Clears all state and creates a fresh session folder under the work root. If creating the folder
// fails, the Book stays closed.
Status OpenBook::resetToEmpty() {
    close();
    auto session = SessionFiles::create(ctx_.workRoot);
    if (!session) return session.error();
    session_ = std::move(*session);
    header_ = BookHeader::makeNew(ctx_.programName);
    settings_ = SettingsBlock{};
    layout_ = BookLayout{};
    interface_ = {};
    notice_.clear();
    bookId_.clear();
    annotationRecord_.clear();
    openMode_ = OpenMode::Normal;
    dataError_ = false;
    warnings_.clear();
    start_ = bookLength_ = recordedSize_ = 0;
    return Ok{};
}

Status OpenBook::createNew() {
    if (auto r = resetToEmpty(); !r) return r;
    // A new Book's bookmark file is named after its creation time.
    settings_.setBookmarkFileName(newBookmarkFileName());
    bookId_ = settings_.bookId();
    state_ = ChangeState::NewUnsaved;
    return Ok{};
}

Status OpenBook::openqzdfile(const fs::path& path, std::optional<std::uint64_t> start) {
    auto r = checkAndRead(path, start);
    if (!r) {
        dataError_ = true;
        return r;
    }
    const std::string v = header_.version();
    if (v == "7.0.1" || v == "5.2.4" || v == "5.2.4.8") {
        // Old formats are written anew in the current one right away.
        if (auto s = savefile1(path_, SaveMode::Save); !s) return s;
    }
    return Ok{};
}

Status OpenBook::checkAndRead(const fs::path& path, std::optional<std::uint64_t> start) {
    // 1. Open and lock: a second opener is refused.
    auto file = DataFile::open(path, DataFile::Mode::Read);
    // A file that cannot be opened, or that opens but cannot be locked exclusively, is reported as
    // already open.
    if (!file || !file->tryLockExclusive()) {
        tell(msg::kAlreadyOpen);
        return makeError("already-open", msg::kAlreadyOpen);
    }
    // 2. A Book inside an executable starts at E.
    std::uint64_t e = 0, length = file->size();
    // With an explicit start, the Book runs to the end of the file unless a Reader or help footer
    // describes a Book starting exactly there. Start 4096 in a 10000-byte file gives length 5904.
    if (start) {
        e = *start;
        if (e > file->size()) {
            tell(msg::kReaderDamaged);
            return makeError("damaged", msg::kReaderDamaged);
        }
        length = file->size() - e;
        // The Book's own length, when a footer (Reader or help) describes it.
        for (auto kind : {EmbeddedKind::ReaderBook, EmbeddedKind::HelpBook})
            if (auto book = findEmbeddedBook(*file, kind); book && book->start == e)
                length = book->length;
    } else if (auto book = findEmbeddedBook(*file, EmbeddedKind::ReaderBook)) {
        // Without a start, a Reader footer found in the file gives the start and length. Otherwise
        // the Book begins at 0 and fills the file.
        e = book->start;
        length = book->length;
    }
    // 3. The header.
    auto header = readHeader(*file, e);
    if (!header) {
        tell(msg::kBadFormat);
        return makeError("format", msg::kBadFormat);
    }
    BookHeader h = *header;
    // 4. Blocks never written.
    if (h.looksUnwritten()) {
        tell(msg::kUnwritten);
        return makeError("unwritten", msg::kUnwritten);
    }
    const std::string v = h.version();
    // 5. A newer format.
    if (h.formatMarker() >= 3 && versionGreater(v, "7.7.5")) {
        tell(msg::kNewerVersion);
        return makeError("newer", msg::kNewerVersion);
    }
    // 6.
    if (versionLess(v, "9.0.5")) h.clearOptionBytes100();
    // 7, 8. Large-file Books keep their data beside the Book file.
    if (h.dataMode() != DataMode::Inside && h.directoryCount() == 0) {
        const char* text = "该文件的数据保存在大文件数据目录中，本版本还不能打开这种文件";
        tell(text);
        return makeError("large-file", text);
    }
    // 9. Very old headers are upgraded in place.
    if (versionLess(v, "2.2")) {
        // The header is rewritten with a zeroed Book checksum, the checksum is recomputed over the
        // Book and written 228 bytes after the start, and the header is read again. The checks
        // below still use v, the version before this upgrade.
        h.setVersion("2.2");
        h.updateHeaderChecksum();
        h.setBookChecksum(0);
        auto rw = DataFile::open(path, DataFile::Mode::ReadWrite);
        if (!rw || !rw->writeAt(e, h.bytes())) return fail("op", 9, "cannot upgrade the header");
        std::array<std::uint8_t, 4> sum{};
        writeLE<std::uint32_t>(sum, 0, computeBookChecksum(*rw, e, length));
        if (!rw->writeAt(e + 228, sum)) return fail("op", 9, "cannot upgrade the header");
        h = *readHeader(*rw, e);
    }
    // 10 - 12. Checksums and signature.
    const bool skipChecks = v == "5.2.4" || v == "5.2.4.8";
    const bool bookSumOk = skipChecks || h.bookChecksum() == computeBookChecksum(*file, e, length);
    if (!skipChecks) {
        if (!h.signatureAccepted()) {
            tell(msg::kBadFormat);
            return makeError("format", msg::kBadFormat);
        }
        if (!h.headerChecksumValid()) {
            tell(msg::kChangedHeader);
            return makeError("changed", msg::kChangedHeader);
        }
        if (!bookSumOk) {
            tell(msg::kChangedBook);
            return makeError("changed", msg::kChangedBook);
        }
    }

    // The checks passed: this Book replaces whatever was open.
    if (auto r = resetToEmpty(); !r) return fail("op", 1, r.error().message);
    file_ = std::move(*file);
    path_ = path;
    start_ = e;
    bookLength_ = length;
    header_ = h;
    return open1qzdfile();
}

Status OpenBook::open1qzdfile() {
    state_ = ChangeState::Unchanged;
    const std::string v = header_.version();
    openMode_ = header_.openMode().value_or(OpenMode::Normal);

    if (openMode_ == OpenMode::Browse) {
        // Extracted files of a published Book do not sit at a fixed place.
        auto work = makeBrowseWorkFolder(ctx_.workRoot);
        if (!work) return fail("opw", 7, work.error().message);
        // browseRoot_ is the first folder of the work folder's path below the work root. Work root
        // /w with work folder /w/a/b gives /w/a, which close removes as a whole.
        browseRoot_ = ctx_.workRoot / work->lexically_relative(ctx_.workRoot).begin()->string();
        std::error_code ec;
        // The session folder made by resetToEmpty is removed, so only the new one inside the
        // browse folder remains.
        fs::remove_all(session_.folder(), ec);
        auto session = SessionFiles::create(*work);
        if (!session) return fail("opw", 7, session.error().message);
        session_ = std::move(*session);
    }

    // 8. Sections up to the settings block.
    auto layout = locateLeadingAreas(header_, start_, bookLength_);
    if (!layout) {
        // An unknown record size is reported as a newer format rather than as a generic failure.
        if (layout.error().code == "record-size") {
            tell(msg::kNewerRecords);
            return makeError("newer-records", msg::kNewerRecords);
        }
        return fail("opw", 8, layout.error().message);
    }
    layout_ = *layout;
    auto settings = readSettingsBlock(file_, layout_);
    if (!settings) return fail("opw", 8, settings.error().message);
    settings_ = *settings;
    // 9. A block without its ".bj" name was not completely written.
    if (!settings_.bookmarkNameValid()) {
        warnings_.push_back(msg::kIncomplete);
        tell(msg::kIncomplete);
    }
    if (auto s = locateTrailingAreas(layout_, settings_, v); !s)
        return fail("opw", 8, s.error().message);

    // 10. The Book settings go to the session folder.
    if (layout_.bookSettings.present())
        (void)readPackedFolder(file_, layout_.bookSettings.start, layout_.bookSettings.length,
                               session_.folder());
    // 11.
    bookId_ = settings_.bookId();
    // 12. A published Book carries its side folder.
    if (openMode_ == OpenMode::Browse && layout_.sideFolderImage.present() &&
        versionGreater(v, "5.2.5.9"))
        (void)readPackedFolder(file_, layout_.sideFolderImage.start, layout_.sideFolderImage.length,
                               session_.folder().parent_path());

    // 5. The password-panel notice.
    if (auto notice = readNotice(file_, layout_, header_)) notice_ = *notice;

    // 13. The tree, repaired line by line when it does not load.
    auto text = readTreeText(file_, layout_, header_);
    if (!text) return fail("opw", 13, text.error().message);
    // A tree that fails to parse is repaired line by line and a warning is kept, instead of
    // failing the open.
    auto lines = parseTreeText(*text);
    std::vector<TreeLine> tree;
    if (lines) {
        tree = std::move(*lines);
    } else {
        tree = repairTreeText(*text);
        warnings_.push_back("目录树出错，请进行检查");
    }

    // 14. The records, attached to the tree by index.
    auto records = readDirectoryRecords(file_, layout_, header_);
    if (!records) return fail("opw", 14, records.error().message);
    while (tree.size() < records->size()) tree.push_back({0, tree::numberedName(tree.size() + 1)});
    // Tree lines and records are matched by index. Missing lines get numbered names, so 3 lines
    // for 5 records add names 4 and 5. Extra lines are cut with a warning.
    if (tree.size() > records->size()) {
        warnings_.push_back("目录树出错，请进行检查");
        tree.resize(records->size());
    }
    auto built = tree::DirectoryTree::fromLines(tree, std::move(*records));
    if (!built) return fail("opw", 14, built.error().message);
    tree_.main = std::move(*built);
    // current is -1 for an empty tree and 0 otherwise.
    tree_.current = tree_.main.empty() ? -1 : 0;

    // 18. The annotation is kept in its stored form.
    if (layout_.annotation.present()) {
        annotationRecord_.resize(static_cast<std::size_t>(layout_.annotation.length));
        // A failed read leaves no annotation rather than a partial one.
        if (!file_.readAt(layout_.annotation.start, annotationRecord_)) annotationRecord_.clear();
    }
    // 19.
    if (auto iface = readInterfaceBlock(file_, layout_)) interface_ = *iface;
    // 20. External files and the web template go to the session folder.
    if (layout_.externalFiles.present())
        (void)readPackedFolder(file_, layout_.externalFiles.start, layout_.externalFiles.length,
                               session_.folder());
    // The web template is extracted only when the Book does not use page turning.
    if (layout_.webTemplate.present() && !header_.pageTurning())
        (void)readPackedFolder(file_, layout_.webTemplate.start, layout_.webTemplate.length,
                               session_.folder());

    if (openMode_ != OpenMode::Normal) tree_.moveHiddenOut();
    // savefile1 compares with this size to detect that another process changed the file.
    recordedSize_ = file_.size();
    open_ = true;
    return Ok{};
}

ItemLocator OpenBook::locator() const {
    // Locations name files by path, and writeTo and consolidateBin open them through that path
    // rather than through file_.
    DataSource book{path_, areaStartsOf(layout_)};
    return ItemLocator(book, session_);
}

namespace {

// Pages of these kinds carry a 30-byte stamp block before their record.
bool hasStamp(std::uint8_t kind) {
    return kind == 4 || kind == 5 || kind == 6;
}

}  // namespace

// Adds a file as a Page in the session Pages file. A zeroed prefix of 4 bytes, plus 30 for stamped
// kinds, is written at the file's end first. Compressionfile1 then stores the content, and the
// record is pointed at the prefix with page selector 1. If storing fails, the Pages file is
// truncated back to its old size.
Status OpenBook::storePageFile(std::size_t index, const fs::path& file) {
    if (index >= tree_.main.size()) return makeError("index", "no such Directory");
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return makeError("missing", "数据文件已被删除！");
    auto& r = tree_.main[index].record;
    // A file whose kind is not recognised is stored as the web kind.
    const std::uint8_t kind = pages::kindForFile(file).value_or(pages::kind::kWeb);
    const fs::path pages = session_.file(SessionFileKind::Pages);
    auto data = DataFile::open(pages, DataFile::Mode::ReadWrite);
    if (!data) return makeError("append", "保存数据出错32！");
    const std::uint64_t at = data->size();
    std::vector<std::uint8_t> prefix(4 + (hasStamp(kind) ? 30 : 0), 0);
    if (!data->writeAt(at, prefix)) return makeError("append", "保存数据出错32！");
    // The Pages file is closed before its path is handed to Compressionfile1.
    data->close();
    auto rec = Compressionfile1(file, pages);
    if (!rec) {
        if (auto d = DataFile::open(pages, DataFile::Mode::ReadWrite)) d->truncate(at);
        return rec.error();
    }
    // ft is the prefix offset plus one, so a Page appended at 2048 is recorded at 2049.
    r.setFt(static_cast<std::uint32_t>(at + 1));
    r.setFlen(static_cast<std::uint32_t>(rec->storedLength));
    r.setHtl(0);
    r.setIsv(1);
    r.setPageSelector(1);
    r.setIstxt(kind);
    r.setFormatMark(71);
    // lks -1 marks a .txt Page. Since it is not positive, writeTo neither keeps nor clears it as
    // link data.
    if (text::lowerAscii(file.extension().string()) == ".txt") r.setLks(-1);  // plain text
    state_ = savemarkzt(state_);
    return Ok{};
}

// Returns a Page's content. It skips the prefix and the stamp block, trims htl + 4 trailing bytes
// when they fit, and decodes Pages stored compressed. A Page without a length or a position reads
// as empty.
Result<std::vector<std::uint8_t>> OpenBook::readPage(std::size_t index) const {
    const tree::TreeNode* n = tree_.node(index);
    if (!n) return makeError("index", "no such Directory");
    const auto& r = n->record;
    if (r.flen() == 0 || r.ft() == 0) return std::vector<std::uint8_t>{};
    auto where = locator().page(r);
    if (!where) return where.error();
    std::uint64_t offset = where->offset + 4 + (hasStamp(r.istxt()) ? 30 : 0);
    std::uint64_t length = r.flen();
    // flen 1000 with htl 96 reads 900 bytes. An htl whose extra 4 bytes do not fit in flen is
    // ignored.
    if (r.htl() > 0 && r.htl() + 4 <= length) length -= r.htl() + 4;
    // The data file is opened here by path, not through the held Book descriptor.
    auto file = DataFile::open(where->file, DataFile::Mode::Read);
    if (!file) return makeError("missing", "数据文件已被删除！");
    if (offset > file->size() || length > file->size() - offset)
        return makeError("past-end", "the Page lies past the end of its data file");
    std::vector<std::uint8_t> out;
    if (!r.storedCompressed()) {
        out.resize(static_cast<std::size_t>(length));
        if (!file->readAt(offset, out)) return makeError("io", "read failed");
        return out;
    }
    RecordSource src(*file);
    // Decoded pieces are appended to out as they arrive.
    auto dec = decodeAnyTo(src, offset, length, [&](std::span<const std::uint8_t> p) {
        out.insert(out.end(), p.begin(), p.end());
        return true;
    });
    if (!dec) return dec.error();
    return out;
}

}  // namespace qz::store
