// Writing a new Book file from a snapshot: the save's steps, each of its
// own. The new Book goes to a temporary file beside the target, flushed to
// disk; the caller puts it in place. The old file stays readable meanwhile,
// so items are copied straight from where they lie (inside the kernel).
#include "book/save_writer.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "book/interface_carry.h"
#include "book/item_files.h"
#include "book/item_verifier.h"
#include "book/screen_files.h"
#include "common/byte_io.h"
#include "common/ids_and_times.h"
#include "format/book_writer.h"
#include "format/embedded_book.h"
#include "format/page_kinds.h"
#include "text/gbk_bytes.h"
#include "text/gbk_codec.h"

namespace qz::store {

namespace fs = std::filesystem;

namespace {

using format::kAttachmentEntryBytes;
using format::kAttachmentHeaderBytes;

std::string titleUtf8(const std::string& gbk) {
    return text::gbkToUtf8Lossy(gbk);
}

// The item of a Directory that could not be read: the save stops, naming it.
Error unreadable(std::size_t number, const std::string& title, const char* item, const Error& why) {
    return makeError(ErrorCode::Item, "第" + std::to_string(number) + "个目录“" + titleUtf8(title) +
                                          "”的" + item + "无法读取，没有保存：" + why.message);
}

// What a save copies of one Directory (its place among the snapshot's nodes).
struct CopiedItems {
    std::size_t node;
    StoredItems items;
};

// Verifies the copied items on threads of their own while the save writes
// (the copy itself is mostly the kernel's work); finish() waits for them
// and names a damaged Directory, if any.
class ItemCheck {
  public:
    // One core is left to the copy while it runs (its pace sets when the
    // flush can end); the rest join in once it is done.
    ItemCheck(const BookReader& book, const SaveSnapshot& snapshot, std::vector<CopiedItems> items)
        : book_(book), snapshot_(snapshot), items_(std::move(items)) {
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        wanted_ = std::min<std::size_t>({cores, 4, (items_.size() + kRun - 1) / kRun});
        start(std::min<std::size_t>(wanted_, std::max(1u, cores - 1)));
    }
    // The copy is made: its core verifies too.
    void copied() { start(wanted_); }
    ~ItemCheck() {
        stop();
        finish();
    }
    ItemCheck(const ItemCheck&) = delete;
    ItemCheck& operator=(const ItemCheck&) = delete;

    std::optional<Error> finish() {
        for (auto& w : workers_)
            if (w.joinable()) w.join();
        return damage_;
    }
    // Ends the check early (the save failed anyway).
    void stop() { stop_.store(true, std::memory_order_relaxed); }

  private:
    void start(std::size_t workers) {
        while (workers_.size() < workers) workers_.emplace_back([this] { run(); });
    }

    // Items are taken in runs: their Pages are read in one piece, and the
    // workers meet at the shared counter once a run.
    static constexpr std::size_t kRun = 64;

    void run() {
        ItemVerifier verifier(book_);
        std::vector<const DirectoryRecord*> pages;
        while (!stop_.load(std::memory_order_relaxed)) {
            const std::size_t first = next_.fetch_add(kRun, std::memory_order_relaxed);
            if (first >= items_.size()) return;
            const std::size_t end = std::min(items_.size(), first + kRun);
            pages.clear();
            for (std::size_t k = first; k < end; ++k)
                if (items_[k].items.page)
                    pages.push_back(&snapshot_.nodes()[items_[k].node].record);
            verifier.readAhead(pages);
            for (std::size_t k = first; k < end && !stop_.load(std::memory_order_relaxed); ++k)
                check(verifier, items_[k]);
        }
    }

    void check(ItemVerifier& verifier, const CopiedItems& c) {
        const tree::TreeNode& node = snapshot_.nodes()[c.node];
        std::string first;
        verifier.verify(
            node.record, c.items,
            [&](std::string_view what) {
                if (first.empty()) first = what;
            },
            &stop_);
        // What a stopped decode reports is no damage.
        if (first.empty() || stop_.load(std::memory_order_relaxed)) return;
        std::lock_guard lock(m_);
        if (!damage_)
            damage_ = unreadable(snapshot_.first + c.node + 1, node.name, "数据",
                                 makeError(ErrorCode::Damaged, first));
        stop();
    }

    const BookReader& book_;
    const SaveSnapshot& snapshot_;
    const std::vector<CopiedItems> items_;
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> stop_{false};
    std::size_t wanted_ = 0;
    std::mutex m_;
    std::optional<Error> damage_;
    std::vector<std::thread> workers_;  // last: they start once the rest is set
};

// One save's writing, step by step.
class SaveWriter {
  public:
    SaveWriter(const SaveSnapshot& snap, const fs::path& target, SaveMode mode, Progress* bar,
               const SaveNotes& notes, std::optional<OpenMode> openMode,
               std::optional<SaveTemporary> build)
        : book_(*snap.reader),
          snap_(snap),
          target_(target),
          mode_(mode),
          bar_(bar),
          notes_(notes),
          openMode_(openMode),
          loc_(book_.locator()),
          files_(book_.path(), &book_.file()),
          temporary_(std::move(build)) {}

    Result<WrittenBook> run() {
        if (bar_) {
            bar_->setText("正在初始化数据");
            bar_->setRange(snap_.nodes().size());
        }
        progress("正在初始化数据");
        // A Reader build made by buildReader comes with its program part
        // written; one saved over a build takes the target's.
        if (!temporary_) {
            if (auto t = openTarget(); !t) return t.error();
            if (auto e = copyExecutablePart(); !e) return discard(e.error());
        }
        makeSections();
        for (std::size_t k = 0; k < snap_.nodes().size(); ++k)
            if (auto d = addDirectory(k); !d) return discard(d.error());
        s_.attachmentIndex = std::move(attachmentIndex_);
        keepSections();
        if (auto z = addSummarySearchList(); !z) return discard(z.error());
        if (auto c = checkSize(); !c) return discard(c.error());
        auto start = writeAndVerify();
        if (!start) return discard(start.error());
        writeIndexBackup(*start);
        if (!leftOut_.empty()) message(leftOutMessage());

        WrittenBook w;
        w.temporary = std::move(*temporary_);
        w.start = *start;
        w.header = *readHeader(w.temporary.file, *start);
        w.settings = s_.settings;
        w.records = std::move(s_.records);
        return w;
    }

  private:
    void message(std::string_view text) const {
        if (notes_.message) notes_.message(text);
    }
    void progress(std::string_view text) const {
        if (notes_.progress) notes_.progress(text);
    }
    Error discard(Error e) {
        if (temporary_) temporary_->discard();
        return e;
    }

    // The target's folder must take the temporary file.
    Status openTarget() {
        std::error_code ec;
        if (fs::exists(target_, ec) && ::access(target_.c_str(), W_OK) != 0) {
            message(msg::kReadOnlyTarget);
            return shownError(ErrorCode::ReadOnly, msg::kReadOnlyTarget);
        }
        auto temporary = SaveTemporary::open(target_);
        if (!temporary) {
            message(msg::kTargetOpenFailed);
            return shownError(ErrorCode::OpenTarget, msg::kTargetOpenFailed);
        }
        temporary_ = std::move(*temporary);
        return Ok{};
    }

    // A Reader build saved over keeps its executable part; the Book follows it.
    Status copyExecutablePart() {
        if (mode_ != SaveMode::ReaderBuild) return Ok{};
        auto exe = DataFile::open(target_, DataFile::Mode::Read);
        if (!exe) return makeError(ErrorCode::OpenTarget, msg::kTargetOpenFailed);
        AreaSource part;
        part.add(FileRange{&*exe, 0, executablePartLength(*exe)});
        std::uint64_t at = 0;
        if (!writeArea(temporary_->file, at, part))
            return makeError(ErrorCode::Write, "cannot copy the executable");
        return Ok{};
    }

    // The header as it will be written, and the blocks copied as they are.
    void makeSections() {
        s_.header = snap_.header;
        s_.header.setSaveDate(timestamp().substr(0, 10));
        // The Book's own open mode (its setting), not the mode of this session.
        s_.header.setOpenMode(openMode_ ? *openMode_
                              : mode_ == SaveMode::SaveAs && snap_.dataError
                                  ? OpenMode::Normal
                                  : snap_.header.openMode().value_or(OpenMode::Normal));
        s_.header.setVersion(format::kCurrentVersion);
        s_.header.setSignature(snap_.header.signatureAccepted()
                                   ? snap_.header.signature()
                                   : std::string(format::kCurrentSignature));
        s_.header.setFormatMarker(format::kCurrentFormatMarker);
        s_.upgradeFile = mode_ == SaveMode::Upgrade;
        s_.notice = snap_.notice;
        s_.settings = snap_.settings;
        s_.interfaceBlock = snap_.interfaceBlock;
        pageTurning_ = snap_.header.pageTurning();
        // A page-turning Reader build shows only text and pictures: it leaves
        // the other Pages out (and says which). The author's own Book keeps all.
        onlyPageable_ = pageTurning_ && mode_ == SaveMode::ReaderBuild;
        browseWithoutTurning_ = s_.header.openMode() == OpenMode::Browse && !pageTurning_;
        baseDepth_ = snap_.nodes().empty() ? 0 : snap_.nodes().front().depth;
        copied_.reserve(snap_.nodes().size());
        s_.records.reserve(snap_.nodes().size());
        s_.tree.reserve(snap_.nodes().size());
    }

    // Whether a copied item is to be decoded beside the copy: not when it
    // lies in a Book file whose items were all verified already.
    bool toVerify(const FileRange& range) const {
        return !(snap_.bookItemsVerified && range.file == &book_.file());
    }

    // The byte range of an item that `where` located.
    Result<FileRange> itemRange(const Result<ItemLocation>& where, std::uint64_t length) {
        return where ? files_.range(*where, length) : Result<FileRange>(where.error());
    }

    // One Directory: its record as it will be written, its items added to
    // the sections, its line of the tree text.
    Status addDirectory(std::size_t k) {
        if (bar_ && k % 1024 == 0) {
            bar_->step(k == 0 ? 0 : 1024);
            if (bar_->cancelled()) return makeError(ErrorCode::Cancelled);
        }
        const tree::TreeNode& node = snap_.nodes()[k];
        DirectoryRecord& r = s_.records.emplace_back(node.record);
        // The page-turning view's split mark is run-time state only.
        r.clearScratch();
        const std::size_t number = snap_.first + k + 1;
        // The items copied that are decoded beside the copy.
        StoredItems verify{
            .page = false, .link = false, .music = false, .summary = false, .attachments = false};
        if (auto a = addPage(r, node, number, verify); !a) return a;
        if (auto a = addLink(r, node, number, verify); !a) return a;
        if (auto a = addMusic(r, node, number, verify); !a) return a;
        if (auto a = addAttachments(r, node, number, verify); !a) return a;
        if (auto a = addSummary(r, node, number, verify); !a) return a;
        r.setSummarySelector(0);
        r.setLinkSelector(0);
        r.setPageSelector(0);
        if (verify.page || verify.link || verify.music || verify.summary || verify.attachments)
            copied_.push_back({k, verify});
        addTreeLine(node);
        return Ok{};
    }

    Status addPage(DirectoryRecord& r, const tree::TreeNode& node, std::size_t number,
                   StoredItems& verify) {
        const TurningPage turning = turningPage(r.istxt());
        const bool hasPage = r.flen() > 0 && r.ft() > 0;
        const bool keep =
            hasPage &&
            (!onlyPageable_ || (turning != TurningPage::Dropped && turning != TurningPage::Web));
        if (hasPage && !keep) leftOut_.push_back(number - 1);
        if (!keep) {
            r.setFt(0);
            r.setFlen(0);
            r.setHtl(0);
            return Ok{};
        }
        const std::uint64_t size = r.pageItemBytes();
        auto range = itemRange(loc_.page(r), size);
        if (!range) return unreadable(number, node.name, "正文", range.error());
        std::array<std::uint8_t, 4> prefix{};
        if (!files_.readSmall(*range, prefix))
            return unreadable(number, node.name, "正文", makeError(ErrorCode::Io, "read failed"));
        if (readLE<std::uint32_t>(prefix, 0) != 0 && r.storedCompressed())
            message(std::string(snap_.partial ? "提示1：第" : "提示2：第") +
                    std::to_string(number) +
                    "个目录数据可能存在异常，请查看，如果有异常，则进行备份并打开备份文"
                    "件！\n目录名：" +
                    titleUtf8(node.name));
        s_.pageArea.add(*range);
        verify.page = toVerify(*range);
        r.setFt(static_cast<std::uint32_t>(pageSum_ + 1));
        r.setPageSelector(0);
        pageSum_ += size;
        return Ok{};
    }

    Status addLink(DirectoryRecord& r, const tree::TreeNode& node, std::size_t number,
                   StoredItems& verify) {
        const TurningPage turning = turningPage(r.istxt());
        const bool linkKept =
            r.lks() > 0 && r.linkLength() > 0 &&
            (turning == TurningPage::Text || r.linkType() == 1 || r.linkType() == 2 ||
             (turning == TurningPage::Web && !browseWithoutTurning_));
        if (linkKept) {
            auto range = itemRange(loc_.link(r), 4 + std::uint64_t{r.linkLength()});
            if (!range) return unreadable(number, node.name, "链接数据", range.error());
            s_.linkArea.add(*range);
            verify.link = toVerify(*range);
            r.setLks(static_cast<std::int32_t>(linkSum_ + 1));
            r.setLinkSelector(0);
            linkSum_ += 4 + r.linkLength();
        } else if (r.lks() > 0) {
            r.setLks(0);
            r.setLinkLength(0);
        }
        return Ok{};
    }

    Status addMusic(DirectoryRecord& r, const tree::TreeNode& node, std::size_t number,
                    StoredItems& verify) {
        if (r.musicLength() > 0 && r.musicPosition() > 0) {
            auto range = itemRange(loc_.music(r), r.musicLength());
            if (!range) return unreadable(number, node.name, "音乐", range.error());
            s_.musicArea.add(*range);
            verify.music = toVerify(*range);
            r.setMusicPosition(static_cast<std::uint32_t>(musicSum_ + 1));
            musicSum_ += r.musicLength();
        }
        r.setMusicSelectorByte(r.wordWrapOff() ? 10 : 0);
        return Ok{};
    }

    // Attachments: entries get the positions of their data in the new data
    // section.
    Status addAttachments(DirectoryRecord& r, const tree::TreeNode& node, std::size_t number,
                          StoredItems& verify) {
        if (r.attachmentCount() > 0) {
            const std::uint64_t count = r.attachmentCount();
            auto entries = itemRange(loc_.locate(ItemKind::AttachmentIndex, r.attachmentSelector(),
                                                 std::uint64_t{r.attachmentIndexPosition()} + 1,
                                                 count * kAttachmentEntryBytes, &r),
                                     count * kAttachmentEntryBytes);
            if (!entries) return unreadable(number, node.name, "附件索引", entries.error());
            ByteVector mine(static_cast<std::size_t>(count * kAttachmentEntryBytes));
            if (!entries->file->readAt(entries->offset, mine))
                return unreadable(number, node.name, "附件索引",
                                  makeError(ErrorCode::Io, "read failed"));
            std::vector<FileRange> data;
            bool broken = false;
            bool verifyThese = toVerify(*entries);
            std::uint64_t localSum = dataSum_;
            for (std::uint64_t a = 0; a < count; ++a) {
                std::span<std::uint8_t> entry(mine.data() + a * kAttachmentEntryBytes,
                                              kAttachmentEntryBytes);
                const std::int32_t length = readLE<std::int32_t>(entry, 4);
                // An entry of an impossible length ends the Directory's list:
                // its Attachments cannot be told apart any more.
                if (length < 0 ||
                    static_cast<std::uint64_t>(length) > format::kMaxAttachmentBytes) {
                    broken = true;
                    break;
                }
                auto range = itemRange(
                    loc_.locate(ItemKind::AttachmentData, r.attachmentSelector(),
                                std::uint64_t{readLE<std::uint32_t>(entry, 0)} + 1, 0, &r),
                    kAttachmentHeaderBytes + static_cast<std::uint64_t>(length));
                if (!range) return unreadable(number, node.name, "附件", range.error());
                writeLE<std::uint32_t>(entry, 0, static_cast<std::uint32_t>(localSum));
                data.push_back(*range);
                verifyThese = verifyThese || toVerify(*range);
                localSum += kAttachmentHeaderBytes + static_cast<std::uint64_t>(length);
            }
            if (broken) {
                message("第" + std::to_string(number) + "个目录附件索引出错,附件数：" +
                        std::to_string(count));
                r.setAttachmentCount(0);
            } else {
                r.setAttachmentIndexPosition(static_cast<std::uint32_t>(indexSum_));
                attachmentIndex_.insert(attachmentIndex_.end(), mine.begin(), mine.end());
                for (const auto& d : data) s_.attachmentData.add(d);
                verify.attachments = verifyThese;
                indexSum_ += count * kAttachmentEntryBytes;
                dataSum_ = localSum;
            }
        }
        r.setAttachmentSelector(0);
        return Ok{};
    }

    Status addSummary(DirectoryRecord& r, const tree::TreeNode& node, std::size_t number,
                      StoredItems& verify) {
        if (r.summaryLength() > 0 && r.summaryPosition() > 0) {
            auto range = itemRange(loc_.summary(r), 4 + std::uint64_t{r.summaryLength()});
            if (!range) return unreadable(number, node.name, "摘要", range.error());
            s_.summaryArea.add(*range);
            verify.summary = toVerify(*range);
            r.setSummaryPosition(static_cast<std::uint32_t>(summarySum_ + 1));
            summarySum_ += 4 + r.summaryLength();
        }
        return Ok{};
    }

    // Titles are cleaned as the tree text needs them (most need nothing).
    void addTreeLine(const tree::TreeNode& node) {
        if (node.name.find_first_of("\r\n") == std::string::npos) {
            s_.tree.push_back(
                {node.depth - baseDepth_, std::string(text::dropTrailingHalf(node.name))});
            return;
        }
        std::string title;
        for (char c : node.name)
            if (c != '\r' && c != '\n') title.push_back(c);
        s_.tree.push_back({node.depth - baseDepth_, std::string(text::dropTrailingHalf(title))});
    }

    // Sections kept from the opened Book file as they are.
    void keepSections() {
        if (!snap_.annotationRecord.empty()) s_.annotationRecord = snap_.annotationRecord;
        // The author's about and e-book information go with every Book made
        // of this one, a part of it included.
        if (snap_.bookSettings) s_.bookSettings = AreaSource(*snap_.bookSettings);
        if (!snap_.open || snap_.partial) return;
        const BookLayout& layout = book_.layout();
        auto keep = [&](const Area& a, AreaSource& into) {
            if (a.present()) into.add(FileRange{&book_.file(), a.start, a.length});
        };
        keep(layout.headerPicture, s_.headerPictureRecord);
        if (mode_ != SaveMode::Upgrade) keep(layout.picture, s_.pictureRecord);
        keep(layout.sideFolderImage, s_.sideFolderImage);
        keep(layout.externalFiles, s_.externalFiles);
        keep(layout.webTemplate, s_.webTemplate);
        if (!snap_.bookSettings) keep(layout.bookSettings, s_.bookSettings);
    }

    // A Book published for reading carries its summary-search list.
    Status addSummarySearchList() {
        if (s_.header.openMode() != OpenMode::Browse) return Ok{};
        auto zydata = book_.summaryIndexText(snap_.nodes());
        if (!zydata) return zydata.error();
        const fs::path screens = screenFolder(book_.session().folder());
        if (!*zydata && !stagedScreen(screens, Screen::Opening) &&
            !stagedScreen(screens, Screen::Closing) && !hasInterfaceFiles(snap_.interfaceFolder))
            return Ok{};
        auto image = book_.sideFolderImageWith(zydata->value_or(""), snap_.open && !snap_.partial,
                                               snap_.interfaceFolder);
        if (!image) return image.error();
        s_.sideFolderImage = AreaSource(std::move(*image));
        return Ok{};
    }

    // A Book past the size limit could not address its own items.
    Status checkSize() const {
        const std::uint64_t items = s_.pageArea.size() + s_.linkArea.size() + s_.musicArea.size() +
                                    s_.attachmentIndex.size() + s_.attachmentData.size() +
                                    s_.summaryArea.size();
        if (items <= kMaxBookData) return Ok{};
        message(msg::kTooLarge);
        return shownError(ErrorCode::TooLarge, msg::kTooLarge);
    }

    // Every item is verified (stream and checksum) on another core while it
    // is copied: a damaged item fails the save instead of travelling on.
    Result<std::uint64_t> writeAndVerify() {
        DataFile& out = temporary_->file;
        ItemCheck check(book_, snap_, std::move(copied_));
        auto start = writeBook(out, s_, notes_.progress, bar_);
        Status footer = Ok{};
        if (start && mode_ == SaveMode::ReaderBuild)
            footer = appendFooter(out, EmbeddedKind::ReaderBook, *start);
        if (!start || !footer) check.stop();
        check.copied();
        // The file is complete: it goes to the disk, with its mode, while
        // the check finishes (the rename waits for both), in the one flush
        // it gets. A build is a program: it runs whatever the file it
        // replaces was.
        std::error_code runnable;
        if (start && footer) {
            if (mode_ == SaveMode::ReaderBuild)
                fs::permissions(
                    temporary_->path,
                    fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add, runnable);
            if (!runnable) (void)temporary_->seal(target_, mode_ != SaveMode::ReaderBuild);
        }
        if (auto damaged = check.finish(); start && footer && damaged) return *damaged;
        if (!start && start.error().code == ErrorCode::Cancelled) return start.error();
        if (!start) return makeError(ErrorCode::SaveFailed, "step 11: " + start.error().message);
        if (!footer) return makeError(ErrorCode::SaveFailed, "step 31: " + footer.error().message);
        if (runnable)
            return makeError(ErrorCode::Write, "cannot finish " + temporary_->path.string());
        return start;
    }

    // The index backup lets recovery rebuild the tree after a failed save.
    void writeIndexBackup(std::uint64_t start) {
        const SessionFiles& session = book_.session();
        if (!snap_.indexBackup || snap_.partial || session.folder().empty()) return;
        auto backup = DataFile::open(session.indexBackup(), DataFile::Mode::ReadWrite);
        if (!backup) return;
        backup->truncate(0);
        std::uint64_t at = 0;
        // Copied from the new Book itself, inside the kernel.
        DataFile& out = temporary_->file;
        AreaSource b;
        const std::uint64_t recordsAt = start + format::kHeaderBytes + s_.notice.size();
        const std::uint64_t recordsLength = s_.records.size() * format::kRecordBytes;
        b.add(s_.header.bytes());
        b.add(FileRange{&out, recordsAt, recordsLength});
        b.add(FileRange{&out, recordsAt + recordsLength, s_.header.treeRecordLength()});
        b.add(FileRange{&out, recordsAt, recordsLength});
        (void)writeArea(*backup, at, b);
    }

    // The Directories whose Pages a page-turning Reader build leaves out.
    std::string leftOutMessage() const {
        constexpr std::size_t kListed = 20;
        std::string text = "翻页模式的可执行文件只包含文本和图片，以下" +
                           std::to_string(leftOut_.size()) + "个目录的正文没有包含在内：";
        for (std::size_t k = 0; k < leftOut_.size() && k < kListed; ++k)
            text += "\n" + std::to_string(leftOut_[k] + 1) + ". " +
                    titleUtf8(snap_.nodes()[leftOut_[k] - snap_.first].name);
        if (leftOut_.size() > kListed) text += "\n……";
        return text;
    }

    const BookReader& book_;
    const SaveSnapshot& snap_;
    const fs::path& target_;
    const SaveMode mode_;
    Progress* bar_;
    const SaveNotes& notes_;
    const std::optional<OpenMode> openMode_;
    ItemLocator loc_;
    ItemFiles files_;
    std::optional<SaveTemporary> temporary_;
    BookSections s_;
    bool pageTurning_ = false, onlyPageable_ = false, browseWithoutTurning_ = false;
    int baseDepth_ = 0;
    std::uint64_t pageSum_ = 0, linkSum_ = 0, musicSum_ = 0, indexSum_ = 0, dataSum_ = 0,
                  summarySum_ = 0;
    ByteVector attachmentIndex_;
    std::vector<std::size_t> leftOut_;  // main-tree indexes
    std::vector<CopiedItems> copied_;   // to be verified beside the copy
};

}  // namespace

Result<WrittenBook> writeSnapshot(const SaveSnapshot& snapshot, const fs::path& target,
                                  SaveMode mode, Progress* progress, const SaveNotes& notes,
                                  std::optional<OpenMode> openMode,
                                  std::optional<SaveTemporary> build) {
    return SaveWriter(snapshot, target, mode, progress, notes, openMode, std::move(build)).run();
}

}  // namespace qz::store
