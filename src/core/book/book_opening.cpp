// Opening a Book file: the checks (where the Book starts, its header, its
// checksums, the file's identity), the password prompts, and reading the
// Book whose checks passed.
#include "book/book_opening.h"

#include "book/open_book.h"

#include <unistd.h>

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

BookOpener::BookOpener(const BookContext& context, OpeningHost host, Progress* progress)
    : ctx_(context), host_(std::move(host)), progress_(progress) {}

void BookOpener::tell(std::string_view text) const {
    if (ctx_.prompter) ctx_.prompter->message(text);
}

Error BookOpener::fail(ErrorCode code, int step, std::string detail) const {
    return makeError(code, "step " + std::to_string(step) + ": " + detail);
}

bool BookOpener::openingStep(const char* text) {
    if (!progress_) return true;
    progress_->step();
    progress_->setText(text);
    return !progress_->cancelled();
}

Status BookOpener::askOpenPassword(const OpenedBook& b) const {
    const auto field = b.header.openPasswordField();
    const PasswordState state = passwordState(field);
    if (state == PasswordState::None) return Ok{};
    if (state == PasswordState::Damaged || !ctx_.prompter) {
        tell(msg::kWrongPassword);
        return shownError(ErrorCode::Password, msg::kWrongPassword);
    }
    if (ctx_.remembered && ctx_.remembered->knows(field)) return Ok{};
    const std::string caption = "打开" + b.path.stem().string();
    while (true) {
        bool remember = false;
        auto typed = ctx_.prompter->password(caption, ctx_.remembered ? &remember : nullptr);
        if (!typed) return makeError(ErrorCode::Cancelled, "no password was given");
        if (passwordMatches(field, text::utf8ToGbk(*typed).text)) {
            if (remember) (void)ctx_.remembered->remember(field);
            return Ok{};
        }
        tell(msg::kWrongPassword);
    }
}

Status OpenBook::open(const fs::path& path, std::optional<std::uint64_t> start,
                      Progress* progress) {
    if (auto busy = notSaving(); !busy) return busy;
    if (progress) progress->setRange(4);  // the steps of the opening
    OpenedBook opened;
    BookOpener opener(ctx_,
                      {.giveUpOpenBook = [this] { return resetToEmpty(); },
                       .enterBrowseFolder = [this] { return enterBrowseFolder(); }},
                      progress);
    auto r = opener.open(path, start, opened);
    if (opened.checked) takeOver(std::move(opened));
    if (!r && r.error().code == ErrorCode::Cancelled) {
        (void)resetToEmpty();
        return r;
    }
    if (!r) {
        dataError_ = true;
        return r;
    }
    if (ctx_.readOnly) return Ok{};
    const std::string v = header_.version();
    if (v == "7.0.1" || v == "5.2.4" || v == "5.2.4.8") {
        // Old formats are written anew in the current one right away; when
        // that cannot be done here, the Book is used as it is.
        if (auto s = save(path_, SaveMode::Save); !s) {
            warn(std::string("旧版本的文件没有转换为新格式：") +
                 (s.error().code == ErrorCode::ReadingMode ? "阅读模式下不写入文件"
                  : s.error().message.empty()              ? std::string(errorName(s.error().code))
                                                           : s.error().message));
        }
    } else if (headerUpgraded_ && readingMode()) {
        warn("文件头没有升级：阅读模式下不写入文件");
    } else if (headerUpgraded_) {
        // A header older than "2.2" is brought up to date in the file.
        auto upgraded =
            rewriteHeldFile([&](DataFile& f) { return f.writeAt(start_, header_.bytes()); });
        if (!upgraded) warn("文件头没有升级：" + upgraded.error().message);
    }
    return Ok{};
}

Status OpenBook::enterBrowseFolder() {
    // Extracted files of a published Book do not sit at a fixed place:
    // the session moves into a random work folder, owned instead.
    auto work = makeBrowseWorkFolder(ctx_.workRoot);
    if (!work) return work.error();
    const fs::path old = workLock_.folder();
    workLock_.release();
    removeWithEmptyParents(old, ctx_.workRoot);
    auto lock = WorkFolderLock::take(*work, !ctx_.recoverable);
    if (!lock) {
        removeWithEmptyParents(*work, ctx_.workRoot);
        return lock.error();
    }
    workLock_ = std::move(*lock);
    return takeSession(*work);
}

void OpenBook::takeOver(OpenedBook&& b) {
    file_ = std::move(b.file);
    bookItemsVerified_ = false;
    path_ = std::move(b.path);
    start_ = b.start;
    bookLength_ = b.length;
    header_ = b.header;
    headerUpgraded_ = b.headerUpgraded;
    state_ = ChangeState::Unchanged;
    openMode_ = b.openMode;
    besideWriter_ = b.besideWriter;
    layout_ = b.layout;
    settings_ = b.settings;
    large_ = std::move(b.large);
    for (auto& w : b.warnings) warnings_.push_back(std::move(w));
    bookId_ = std::move(b.bookId);
    notice_ = std::move(b.notice);
    refreshReader();
    if (b.tree) {
        tree_.change({.kind = tree::TreeChange::Kind::Relaid},
                     [&] { tree_.main() = std::move(*b.tree); });
        tree_.setCurrent(tree_.main().empty() ? -1 : 0);
    }
    annotationRecord_ = std::move(b.annotationRecord);
    interface_ = b.interface;
    if (!b.complete) return;
    pagesInBookFile_ = layout_.pageArea.length > 0;
    if (openMode_ != OpenMode::Normal) tree_.moveHiddenOut();
    summaryIndex_.clear();
    titleFormat_.reset();
    if (openMode_ != OpenMode::Normal) {
        loadSummaryIndex();
        loadTitleFormat();
    }
    recorded_ = file_->identity();
    open_ = true;
}

Result<LocatedBook> locateBook(const fs::path& path, std::optional<std::uint64_t> start,
                               bool reading) {
    LocatedBook b;
    // A folder or a device is no Book.
    std::error_code ec;
    if (fs::exists(path, ec) && !fs::is_regular_file(path, ec))
        return makeError(ErrorCode::Format, msg::kBadFormat);
    // 1. Open and lock: a second opener is refused.
    auto file = DataFile::open(path, DataFile::Mode::Read);
    if (!file && !fs::exists(path, ec))
        return makeError(ErrorCode::Missing, "打开的文件不存在" + path.string() + "!");
    if (!file) return makeError(ErrorCode::Unreadable, "文件不能读取: " + path.string());
    // A reader only reads what was saved, which a save replaces whole (a
    // new file renamed over the old): it may read beside a writer.
    if (reading) {
        b.besideWriter = !file->tryLockShared();
    } else if (!file->tryLockExclusive()) {
        return makeError(ErrorCode::AlreadyOpen, msg::kAlreadyOpen);
    }
    // 2. A Book inside an executable starts at E.
    b.length = file->size();
    if (start) {
        b.start = *start;
        if (b.start > file->size()) return makeError(ErrorCode::Damaged, msg::kReaderDamaged);
        b.length = file->size() - b.start;
        // The Book's own length, when a footer (Reader or help) describes it.
        for (auto kind : {EmbeddedKind::ReaderBook, EmbeddedKind::HelpBook})
            if (auto book = findEmbeddedBook(*file, kind); book && book->start == b.start)
                b.length = book->length;
    } else if (auto book = findEmbeddedBook(*file, EmbeddedKind::ReaderBook)) {
        b.start = book->start;
        b.length = book->length;
    }
    // 3. The header.
    auto header = readHeader(*file, b.start);
    if (!header) return makeError(ErrorCode::Format, msg::kBadFormat);
    b.header = *header;
    // 4. Blocks never written.
    if (b.header.looksUnwritten()) return makeError(ErrorCode::Unwritten, msg::kUnwritten);
    // 5. A newer format.
    if (b.header.formatMarker() >= 3 && versionGreater(b.header.version(), "7.7.5"))
        return makeError(ErrorCode::Newer, msg::kNewerVersion);
    b.file = std::move(*file);
    return b;
}

Status probeBook(const fs::path& path) {
    auto b = locateBook(path, std::nullopt);
    if (!b) return b.error();
    return Ok{};
}

Status BookOpener::openqzdfile(const fs::path& path, std::optional<std::uint64_t> start,
                               OpenedBook& out) {
    auto located = locateBook(path, start, ctx_.readOnly);
    if (!located) {
        tell(located.error().message);
        return shownError(located.error().code, located.error().message);
    }
    DataFile* file = &located->file;
    const std::uint64_t e = located->start, length = located->length;
    BookHeader h = located->header;
    const std::string v = h.version();
    // 6.
    if (versionLess(v, "9.0.5")) h.clearOptionBytes100();
    // 7, 8. A large-file Book keeps its items in its data folder. A
    // compaction that died after its commit is finished first: it may
    // replace the Book file.
    LargeData large;
    if (h.dataMode() == DataMode::LargeFile || h.dataMode() == DataMode::VeryLargeFile) {
        large = LargeData::of(path, h.dataMode());
        if (ctx_.readOnly && fs::exists(large.folder / kCommittedIndex)) {
            // Its data files and index disagree until an editing opening
            // finishes the compaction.
            const char* text = "数据整理没有完成，请先以编辑方式打开该文件";
            tell(text);
            return shownError(ErrorCode::Damaged, text);
        }
        if (!ctx_.readOnly && h.dataMode() == DataMode::LargeFile &&
            fs::exists(large.folder / kCommittedIndex)) {
            located->file = DataFile{};
            if (auto f = finishCompaction(path, large.folder); !f) {
                tell(f.error().message);
                return shownError(f.error().code, f.error().message);
            }
            return openqzdfile(path, start, out);
        }
        const bool fresh = h.directoryCount() == 0;
        const bool missing = h.dataMode() == DataMode::LargeFile ? !fs::exists(large.files[0])
                                                                 : !fs::is_directory(large.folder);
        if (!fresh && missing) {
            const char* text = h.dataMode() == DataMode::LargeFile
                                   ? "不存在Qz格式大文件数据！\n请看使用帮助！"
                                   : "不存在Qz格式超大文件数据！\n请看使用帮助！";
            tell(text);
            return shownError(ErrorCode::LargeFile, text);
        }
        if (!ctx_.readOnly && h.dataMode() == DataMode::LargeFile)
            (void)finishCompaction(path, large.folder);  // stray work files of a dead one
    } else if (h.dataMode() != DataMode::Inside) {
        const char* text = "该文件的数据模式本版本不能识别";
        tell(text);
        return shownError(ErrorCode::LargeFile, text);
    }
    // 9. Very old headers are upgraded: version "2.2" and fresh checksums,
    // which therefore always match. The upgrade is made in memory; the
    // file gets it only after every check passed, and never when the Book
    // is opened to read.
    const bool upgrade = versionLess(v, "2.2");
    if (upgrade) {
        h.setVersion("2.2");
        h.updateHeaderChecksum();
    }
    // 10 - 12. Checksums and signature.
    const bool skipChecks = v == "5.2.4" || v == "5.2.4.8";
    const bool bookSumOk =
        skipChecks || upgrade || h.bookChecksum() == computeBookChecksum(*file, e, length);
    if (!skipChecks) {
        if (!h.signatureAccepted()) {
            tell(msg::kBadFormat);
            return shownError(ErrorCode::Format, msg::kBadFormat);
        }
        if (!h.headerChecksumValid()) {
            tell(msg::kChangedHeader);
            return shownError(ErrorCode::Changed, msg::kChangedHeader);
        }
        if (!bookSumOk) {
            tell(msg::kChangedBook);
            return shownError(ErrorCode::Changed, msg::kChangedBook);
        }
    }

    // Temporary files of saves of this Book that died with their process.
    if (!ctx_.readOnly) {
        const fs::path real = realTarget(path);
        removeStaleTemporaries(real.has_parent_path() ? real.parent_path() : fs::path("."),
                               savingStem(real));
    }
    if (!openingStep("正在打开文件")) return makeError(ErrorCode::Cancelled);
    // The checks passed: this Book replaces whatever was open.
    if (auto r = host_.giveUpOpenBook(); !r)
        return fail(ErrorCode::OpenFailed, 1, r.error().message);
    out.checked = true;
    out.file = std::make_shared<DataFile>(std::move(*file));
    out.path = path;
    out.besideWriter = located->besideWriter;
    out.start = e;
    out.length = length;
    out.header = h;
    out.headerUpgraded = upgrade;
    out.large = std::move(large);
    if (upgrade) out.header.setBookChecksum(computeBookChecksum(*out.file, e, length));
    return open1qzdfile(out);
}

Status BookOpener::open1qzdfile(OpenedBook& b) {
    const DataFile& file = *b.file;
    const std::string v = b.header.version();
    b.openMode = b.header.openMode().value_or(OpenMode::Normal);

    if (b.openMode == OpenMode::Browse) {
        if (auto r = host_.enterBrowseFolder(); !r)
            return fail(ErrorCode::ReadFailed, 7, r.error().message);
    }

    // 8. Sections up to the settings block.
    if (!openingStep("正在读设置数据")) return makeError(ErrorCode::Cancelled);
    auto layout = locateLeadingAreas(b.header, b.start, b.length);
    if (!layout) {
        if (layout.error().code == ErrorCode::RecordSize) {
            tell(msg::kNewerRecords);
            return shownError(ErrorCode::NewerRecords, msg::kNewerRecords);
        }
        return fail(ErrorCode::ReadFailed, 8, layout.error().message);
    }
    b.layout = *layout;
    auto settings = readSettingsBlock(file, b.layout);
    if (!settings) return fail(ErrorCode::ReadFailed, 8, settings.error().message);
    b.settings = *settings;
    // 9. A block without its ".bj" name was not completely written.
    if (!b.settings.bookmarkNameValid()) {
        b.warnings.push_back(msg::kIncomplete);
        tell(msg::kIncomplete);
    }
    if (auto s = locateTrailingAreas(b.layout, b.settings, v); !s)
        return fail(ErrorCode::ReadFailed, 8, s.error().message);

    // 10, 12, 20. The packed folders (Book settings, side folder, external
    // files, web template) stay in the Book until a feature asks for one
    // (unpackSection): opening writes nothing it does not need.
    // 11.
    b.bookId = b.settings.bookId();

    // 5. The password-panel notice.
    if (auto notice = readNotice(file, b.layout, b.header)) b.notice = *notice;
    // 14. The open password, before anything else is read.
    if (auto asked = askOpenPassword(b); !asked) return asked;

    // 13. The tree, repaired line by line when it does not load.
    if (!openingStep("正在读目录树")) return makeError(ErrorCode::Cancelled);
    auto text = readTreeText(file, b.layout, b.header);
    if (!text) return fail(ErrorCode::ReadFailed, 13, text.error().message);
    auto lines = parseTreeText(*text);
    std::vector<TreeLine> tree;
    if (lines) {
        tree = std::move(*lines);
    } else {
        tree = repairTreeText(*text);
        b.warnings.push_back("目录树出错，请进行检查");
    }

    // 14. The records, attached to the tree by index.
    if (!openingStep("正在读目录数据")) return makeError(ErrorCode::Cancelled);
    auto records = readDirectoryRecords(file, b.layout, b.header);
    if (!records) return fail(ErrorCode::ReadFailed, 14, records.error().message);
    // In memory selector 0 addresses a large-file Book's data files,
    // whatever the records stored; 1 stays the session files'.
    if (b.large.active())
        for (auto& r : *records) {
            r.setPageSelector(0);
            r.setLinkSelector(0);
            r.setSummarySelector(0);
            r.setAttachmentSelector(0);
            r.setMusicSelectorByte(static_cast<std::uint8_t>(r.musicSelectorByte() / 10 * 10));
        }
    while (tree.size() < records->size()) tree.push_back({0, tree::numberedName(tree.size() + 1)});
    if (tree.size() > records->size()) {
        b.warnings.push_back("目录树出错，请进行检查");
        tree.resize(records->size());
    }
    auto built = tree::DirectoryTree::fromLines(std::move(tree), std::move(*records));
    if (!built) return fail(ErrorCode::ReadFailed, 14, built.error().message);
    b.tree = std::move(*built);

    // 18. The annotation is kept in its stored form.
    if (b.layout.annotation.present()) {
        b.annotationRecord.resize(static_cast<std::size_t>(b.layout.annotation.length));
        if (!file.readAt(b.layout.annotation.start, b.annotationRecord)) b.annotationRecord.clear();
    }
    // 19.
    if (auto iface = readInterfaceBlock(file, b.layout)) b.interface = *iface;
    b.complete = true;
    return Ok{};
}

}  // namespace qz::store
