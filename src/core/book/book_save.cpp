// Saving the open Book: the full save in its modes, the partial save and the
// in-place record update.
//
// The new Book is written to a temporary file beside the target, flushed to
// disk and renamed over the target: a crash or a full disk in the middle
// leaves the old Book as it was. The old file stays readable meanwhile, so
// live Directories' items are copied straight from it; only the items of
// Directories in the recycle bin move to the session files first, since the
// old file goes away once the new one is adopted.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <list>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "book/item_files.h"
#include "book/open_book.h"
#include "book/save_temporary.h"
#include "book/work_folder.h"
#include "common/byte_io.h"
#include "common/ids_and_times.h"
#include "format/book_writer.h"
#include "format/embedded_book.h"
#include "text/gbk_bytes.h"
#include "text/gbk_codec.h"

namespace qz::store {

namespace fs = std::filesystem;

namespace {

using format::kAttachmentEntryBytes;
using format::kAttachmentHeaderBytes;

bool samePath(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    if (fs::exists(a, ec) && fs::exists(b, ec)) return fs::equivalent(a, b, ec);
    return a.lexically_normal() == b.lexically_normal();
}

std::string today() {
    return timestamp().substr(0, 10);
}

std::string titleUtf8(const std::string& gbk) {
    return text::gbkToUtf8Lossy(gbk);
}

// The item of a Directory that could not be read: the save stops, naming it.
Error unreadable(std::size_t number, const std::string& title, const char* item, const Error& why) {
    return makeError(ErrorCode::Item, "第" + std::to_string(number) + "个目录“" + titleUtf8(title) +
                                          "”的" + item + "无法读取，没有保存：" + why.message);
}

// What a save copies of one Directory.
struct CopiedItems {
    std::size_t index;
    OpenBook::StoredItems items;
};

// Verifies the copied items on threads of their own while the save writes
// (the copy itself is mostly the kernel's work); finish() waits for them
// and names a damaged Directory, if any.
class ItemCheck {
  public:
    ItemCheck(const OpenBook& book, const tree::DirectoryTree& tree, std::vector<CopiedItems> items)
        : book_(book), tree_(tree), items_(std::move(items)) {
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        const std::size_t n = std::min<std::size_t>({cores, 4, items_.size()});
        for (std::size_t k = 0; k < n; ++k) workers_.emplace_back([this] { run(); });
    }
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
    void run() {
        while (!stop_.load(std::memory_order_relaxed)) {
            const std::size_t k = next_.fetch_add(1, std::memory_order_relaxed);
            if (k >= items_.size()) return;
            const CopiedItems& c = items_[k];
            const tree::TreeNode& node = tree_[c.index];
            std::string first;
            book_.verifyItems(
                node.record, c.items,
                [&](std::string_view what) {
                    if (first.empty()) first = what;
                },
                &stop_);
            // What a stopped decode reports is no damage.
            if (first.empty() || stop_.load(std::memory_order_relaxed)) continue;
            std::lock_guard lock(m_);
            if (!damage_)
                damage_ = unreadable(c.index + 1, node.name, "数据",
                                     makeError(ErrorCode::Damaged, first));
            stop();
        }
    }

    const OpenBook& book_;
    const tree::DirectoryTree& tree_;
    const std::vector<CopiedItems> items_;
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> stop_{false};
    std::mutex m_;
    std::optional<Error> damage_;
    std::vector<std::thread> workers_;  // last: they start once the rest is set
};

// The Directories whose Pages a page-turning Reader build leaves out.
std::string leftOutMessage(const tree::DirectoryTree& tree, const std::vector<std::size_t>& left) {
    constexpr std::size_t kListed = 20;
    std::string text = "翻页模式的可执行文件只包含文本和图片，以下" + std::to_string(left.size()) +
                       "个目录的正文没有包含在内：";
    for (std::size_t k = 0; k < left.size() && k < kListed; ++k)
        text += "\n" + std::to_string(left[k] + 1) + ". " + titleUtf8(tree[left[k]].name);
    if (left.size() > kListed) text += "\n……";
    return text;
}

}  // namespace

struct OpenBook::Written {
    SaveTemporary temporary;  // now complete and locked
    std::uint64_t start = 0;
    BookHeader header;
    SettingsBlock settings;
    std::vector<DirectoryRecord> records;  // as written
};

Status OpenBook::consolidateBin() {
    // Items of deleted Directories must stay readable in this session after
    // the old Book file is gone (a restore brings them back): those still in
    // the Book file move into the session files first.
    ItemLocator loc = locator();
    ItemFiles files(path_, &file_);
    // Copies `length` bytes at `from` to the end of a session file; the
    // 0-based offset they landed at.
    auto copyToSession = [&](const ItemLocation& from, std::uint64_t length,
                             SessionFileKind kind) -> Result<std::uint64_t> {
        auto range = files.range(from, length);
        if (!range) return range.error();
        auto out = DataFile::open(session_.file(kind), DataFile::Mode::ReadWrite);
        if (!out) return makeError(ErrorCode::Append, "保存数据出错32！");
        const std::uint64_t at = out->size();
        AreaSource area;
        area.add(*range);
        std::uint64_t pos = at;
        if (!writeArea(*out, pos, area)) {
            out->truncate(at);
            return makeError(ErrorCode::Append, "保存数据出错32！");
        }
        return at;
    };
    for (std::size_t i = 0; i < tree_.bin().size(); ++i) {
        auto& r = tree_.bin()[i].record;
        const std::string& title = tree_.bin()[i].name;
        const std::size_t number = i + 1;
        auto moved = [&](const char* item, const Result<ItemLocation>& where, std::uint64_t length,
                         SessionFileKind kind) -> Result<std::uint64_t> {
            if (!where) return unreadable(number, title, item, where.error());
            auto at = copyToSession(*where, length, kind);
            if (!at) return unreadable(number, title, item, at.error());
            return at;
        };
        if (r.pageSelector() == 0 && r.flen() > 0 && r.ft() > 0) {
            auto at = moved("正文", loc.page(r), r.pageItemBytes(), SessionFileKind::Pages);
            if (!at) return at.error();
            r.setFt(static_cast<std::uint32_t>(*at + 1));
            r.setPageSelector(1);
        }
        if (r.linkSelector() == 0 && r.lks() > 0 && r.linkLength() > 0) {
            auto at = moved("链接数据", loc.link(r), 4 + std::uint64_t{r.linkLength()},
                            SessionFileKind::Links);
            if (!at) return at.error();
            r.setLks(static_cast<std::int32_t>(*at + 1));
            r.setLinkSelector(1);
        }
        if (r.musicSelector() == 0 && r.musicLength() > 0 && r.musicPosition() > 0) {
            auto at = moved("音乐", loc.music(r), r.musicLength(), SessionFileKind::Music);
            if (!at) return at.error();
            r.setMusicPosition(static_cast<std::uint32_t>(*at + 1));
            r.setMusicSelectorByte(static_cast<std::uint8_t>(r.musicSelectorByte() + 1));
        }
        if (r.summarySelector() == 0 && r.summaryLength() > 0 && r.summaryPosition() > 0) {
            auto at = moved("摘要", loc.summary(r), 4 + std::uint64_t{r.summaryLength()},
                            SessionFileKind::Summaries);
            if (!at) return at.error();
            r.setSummaryPosition(static_cast<std::uint32_t>(*at + 1));
            r.setSummarySelector(1);
        }
        if (r.attachmentSelector() == 0 && r.attachmentCount() > 0) {
            // Each Attachment's header and record go to the end of the
            // session attachment file, then the entries, pointing at them.
            const std::uint64_t count = r.attachmentCount();
            auto index = loc.locate(ItemKind::AttachmentIndex, 0,
                                    std::uint64_t{r.attachmentIndexPosition()} + 1,
                                    count * kAttachmentEntryBytes);
            if (!index) return unreadable(number, title, "附件索引", index.error());
            auto range = files.range(*index, count * kAttachmentEntryBytes);
            if (!range) return unreadable(number, title, "附件索引", range.error());
            ByteVector entries(static_cast<std::size_t>(count * kAttachmentEntryBytes));
            if (!range->file->readAt(range->offset, entries))
                return unreadable(number, title, "附件索引",
                                  makeError(ErrorCode::Io, "read failed"));
            for (std::uint64_t a = 0; a < count; ++a) {
                std::span<std::uint8_t> entry(entries.data() + a * kAttachmentEntryBytes,
                                              kAttachmentEntryBytes);
                const std::int32_t length = readLE<std::int32_t>(entry, 4);
                if (length < 0)
                    return unreadable(
                        number, title, "附件",
                        makeError(ErrorCode::Damaged, "an entry's length is negative"));
                auto at = moved("附件",
                                loc.locate(ItemKind::AttachmentData, 0,
                                           std::uint64_t{readLE<std::uint32_t>(entry, 0)} + 1, 0),
                                kAttachmentHeaderBytes + static_cast<std::uint64_t>(length),
                                SessionFileKind::Attachments);
                if (!at) return at.error();
                writeLE<std::uint32_t>(entry, 0, static_cast<std::uint32_t>(*at));
            }
            auto out = DataFile::open(session_.file(SessionFileKind::Attachments),
                                      DataFile::Mode::ReadWrite);
            std::uint64_t at = 0;
            if (!out || !out->append(entries, &at))
                return unreadable(number, title, "附件索引",
                                  makeError(ErrorCode::Append, "保存数据出错32！"));
            r.setAttachmentIndexPosition(static_cast<std::uint32_t>(at));
            r.setAttachmentSelector(1);
        }
    }
    return Ok{};
}

Result<OpenBook::Written> OpenBook::writeTo(const fs::path& target, SaveMode mode,
                                            std::size_t first, std::size_t end, Progress* bar,
                                            std::optional<OpenMode> openMode) {
    Prompter* p = ctx_.prompter;
    auto progress = [&](std::string_view text) {
        if (p) p->progress(text);
    };
    if (bar) {
        bar->setText("正在初始化数据");
        bar->setRange(end - first);
    }
    const bool partial = first != 0 || end != tree_.main().size();
    progress("正在初始化数据");

    // The target's folder must take the temporary file.
    std::error_code ec;
    if (fs::exists(target, ec) && ::access(target.c_str(), W_OK) != 0) {
        if (p) p->message(msg::kReadOnlyTarget);
        return shownError(ErrorCode::ReadOnly, msg::kReadOnlyTarget);
    }
    auto temporary = SaveTemporary::open(target);
    if (!temporary) {
        if (p) p->message(msg::kTargetOpenFailed);
        return shownError(ErrorCode::OpenTarget, msg::kTargetOpenFailed);
    }
    DataFile* out = &temporary->file;
    auto discard = [&](Error e) -> Error {
        temporary->discard();
        return e;
    };

    // A Reader build keeps its executable part; the Book follows it.
    if (mode == SaveMode::ReaderBuild) {
        auto exe = DataFile::open(target, DataFile::Mode::Read);
        if (!exe) return discard(makeError(ErrorCode::OpenTarget, msg::kTargetOpenFailed));
        AreaSource part;
        part.add(FileRange{&*exe, 0, executablePartLength(*exe)});
        std::uint64_t at = 0;
        if (!writeArea(*out, at, part))
            return discard(makeError(ErrorCode::Write, "cannot copy the executable"));
    }

    BookSections s;
    s.header = header_;
    s.header.setSaveDate(today());
    // The Book's own open mode (its setting), not the mode of this session.
    s.header.setOpenMode(openMode ? *openMode
                         : mode == SaveMode::SaveAs && dataError_
                             ? OpenMode::Normal
                             : header_.openMode().value_or(OpenMode::Normal));
    s.header.setVersion(format::kCurrentVersion);
    s.header.setSignature(header_.signatureAccepted() ? header_.signature()
                                                      : std::string(format::kCurrentSignature));
    s.header.setFormatMarker(format::kCurrentFormatMarker);
    s.upgradeFile = mode == SaveMode::Upgrade;
    s.notice = notice_;
    s.settings = settings_;
    s.interfaceBlock = interface_;

    ItemLocator loc = locator();
    ItemFiles files(path_, &file_);
    // The byte range of an item that `where` located.
    auto itemRange = [&](const Result<ItemLocation>& where, std::uint64_t length) {
        return where ? files.range(*where, length) : Result<FileRange>(where.error());
    };
    std::uint64_t pageSum = 0, linkSum = 0, musicSum = 0, indexSum = 0, dataSum = 0, summarySum = 0;
    const bool pageTurning = header_.pageTurning();
    // A page-turning Reader build shows only text and pictures: it leaves
    // the other Pages out (and says which). The author's own Book keeps all.
    const bool onlyPageable = pageTurning && mode == SaveMode::ReaderBuild;
    std::vector<std::size_t> leftOut;
    // What is copied, to be verified beside the copy.
    std::vector<CopiedItems> copied;
    copied.reserve(end - first);
    const int baseDepth = tree_.main()[first].depth;
    ByteVector attachmentIndex;
    s.records.reserve(end - first);
    s.tree.reserve(end - first);

    for (std::size_t i = first; i < end; ++i) {
        if (bar && (i - first) % 1024 == 0) {
            bar->step(i == first ? 0 : 1024);
            if (bar->cancelled()) return discard(makeError(ErrorCode::Cancelled));
        }
        const tree::TreeNode& node = tree_.main()[i];
        // The record as it will be written, made in place.
        DirectoryRecord& r = s.records.emplace_back(node.record);
        const std::size_t number = i + 1;

        // Page
        const std::uint8_t kind = r.istxt();
        const bool hasPage = r.flen() > 0 && r.ft() > 0;
        const bool pageKept = hasPage && (!onlyPageable || kind == 0 || kind == 11 || kind == 12 ||
                                          kind == 15 || kind == 16);
        if (hasPage && !pageKept) leftOut.push_back(i);
        StoredItems kept{.page = pageKept,
                         .link = false,
                         .music = false,
                         .summary = false,
                         .attachments = false};
        if (pageKept) {
            const std::uint64_t size = r.pageItemBytes();
            auto range = itemRange(loc.page(r), size);
            if (!range) return discard(unreadable(number, node.name, "正文", range.error()));
            std::array<std::uint8_t, 4> prefix{};
            if (!files.readSmall(*range, prefix))
                return discard(
                    unreadable(number, node.name, "正文", makeError(ErrorCode::Io, "read failed")));
            if (readLE<std::uint32_t>(prefix, 0) != 0 && r.storedCompressed() && p)
                p->message(std::string(partial ? "提示1：第" : "提示2：第") +
                           std::to_string(number) +
                           "个目录数据可能存在异常，请查看，如果有异常，则进行备份并打开备份文"
                           "件！\n目录名：" +
                           titleUtf8(node.name));
            s.pageArea.add(*range);
            r.setFt(static_cast<std::uint32_t>(pageSum + 1));
            r.setPageSelector(0);
            pageSum += size;
        } else {
            r.setFt(0);
            r.setFlen(0);
            r.setHtl(0);
        }

        // Link data
        const bool browseWithoutTurning = s.header.openMode() == OpenMode::Browse && !pageTurning;
        const bool linkKept = r.lks() > 0 && r.linkLength() > 0 &&
                              (kind == 0 || r.linkType() == 1 || r.linkType() == 2 ||
                               (kind == 10 && !browseWithoutTurning));
        if (linkKept) {
            auto range = itemRange(loc.link(r), 4 + std::uint64_t{r.linkLength()});
            if (!range) return discard(unreadable(number, node.name, "链接数据", range.error()));
            s.linkArea.add(*range);
            kept.link = true;
            r.setLks(static_cast<std::int32_t>(linkSum + 1));
            r.setLinkSelector(0);
            linkSum += 4 + r.linkLength();
        } else if (r.lks() > 0) {
            r.setLks(0);
            r.setLinkLength(0);
        }

        // Music
        if (r.musicLength() > 0 && r.musicPosition() > 0) {
            auto range = itemRange(loc.music(r), r.musicLength());
            if (!range) return discard(unreadable(number, node.name, "音乐", range.error()));
            s.musicArea.add(*range);
            kept.music = true;
            r.setMusicPosition(static_cast<std::uint32_t>(musicSum + 1));
            musicSum += r.musicLength();
        }
        r.setMusicSelectorByte(r.wordWrapOff() ? 10 : 0);

        // Attachments: entries get the positions of their data in the new
        // data section.
        if (r.attachmentCount() > 0) {
            const std::uint64_t count = r.attachmentCount();
            auto entries = itemRange(loc.locate(ItemKind::AttachmentIndex, r.attachmentSelector(),
                                                std::uint64_t{r.attachmentIndexPosition()} + 1,
                                                count * kAttachmentEntryBytes),
                                     count * kAttachmentEntryBytes);
            if (!entries)
                return discard(unreadable(number, node.name, "附件索引", entries.error()));
            ByteVector mine(static_cast<std::size_t>(count * kAttachmentEntryBytes));
            if (!entries->file->readAt(entries->offset, mine))
                return discard(unreadable(number, node.name, "附件索引",
                                          makeError(ErrorCode::Io, "read failed")));
            std::vector<FileRange> data;
            bool broken = false;
            std::uint64_t localSum = dataSum;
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
                auto range =
                    itemRange(loc.locate(ItemKind::AttachmentData, r.attachmentSelector(),
                                         std::uint64_t{readLE<std::uint32_t>(entry, 0)} + 1, 0),
                              kAttachmentHeaderBytes + static_cast<std::uint64_t>(length));
                if (!range) return discard(unreadable(number, node.name, "附件", range.error()));
                writeLE<std::uint32_t>(entry, 0, static_cast<std::uint32_t>(localSum));
                data.push_back(*range);
                localSum += kAttachmentHeaderBytes + static_cast<std::uint64_t>(length);
            }
            if (broken) {
                if (p)
                    p->message("第" + std::to_string(number) + "个目录附件索引出错,附件数：" +
                               std::to_string(count));
                r.setAttachmentCount(0);
            } else {
                r.setAttachmentIndexPosition(static_cast<std::uint32_t>(indexSum));
                attachmentIndex.insert(attachmentIndex.end(), mine.begin(), mine.end());
                for (const auto& d : data) s.attachmentData.add(d);
                kept.attachments = true;
                indexSum += count * kAttachmentEntryBytes;
                dataSum = localSum;
            }
        }
        r.setAttachmentSelector(0);

        // Summary
        if (r.summaryLength() > 0 && r.summaryPosition() > 0) {
            auto range = itemRange(loc.summary(r), 4 + std::uint64_t{r.summaryLength()});
            if (!range) return discard(unreadable(number, node.name, "摘要", range.error()));
            s.summaryArea.add(*range);
            kept.summary = true;
            r.setSummaryPosition(static_cast<std::uint32_t>(summarySum + 1));
            summarySum += 4 + r.summaryLength();
        }
        r.setSummarySelector(0);
        r.setLinkSelector(0);
        r.setPageSelector(0);
        if (kept.page || kept.link || kept.music || kept.summary || kept.attachments)
            copied.push_back({i, kept});

        // Titles are cleaned as the tree text needs them (most need nothing).
        if (node.name.find_first_of("\r\n") == std::string::npos) {
            s.tree.push_back(
                {node.depth - baseDepth, std::string(text::dropTrailingHalf(node.name))});
        } else {
            std::string title;
            for (char c : node.name)
                if (c != '\r' && c != '\n') title.push_back(c);
            s.tree.push_back({node.depth - baseDepth, std::string(text::dropTrailingHalf(title))});
        }
    }
    s.attachmentIndex = std::move(attachmentIndex);

    // Sections kept from the opened Book file as they are.
    if (!annotationRecord_.empty()) s.annotationRecord = annotationRecord_;
    if (open_ && !partial) {
        auto keep = [&](const Area& a, AreaSource& into) {
            if (a.present()) into.add(FileRange{&file_, a.start, a.length});
        };
        keep(layout_.headerPicture, s.headerPictureRecord);
        if (mode != SaveMode::Upgrade) keep(layout_.picture, s.pictureRecord);
        keep(layout_.sideFolderImage, s.sideFolderImage);
        keep(layout_.externalFiles, s.externalFiles);
        keep(layout_.webTemplate, s.webTemplate);
        keep(layout_.bookSettings, s.bookSettings);
    }

    // A Book published for reading carries its summary-search list.
    if (s.header.openMode() == OpenMode::Browse) {
        auto zydata = summaryIndexText(first, end);
        if (!zydata) return discard(zydata.error());
        if (*zydata) {
            auto image = sideFolderImageWith(**zydata, open_ && !partial);
            if (!image) return discard(image.error());
            s.sideFolderImage = AreaSource(std::move(*image));
        }
    }

    // A Book past the size limit could not address its own items.
    const std::uint64_t items = s.pageArea.size() + s.linkArea.size() + s.musicArea.size() +
                                s.attachmentIndex.size() + s.attachmentData.size() +
                                s.summaryArea.size();
    if (items > kMaxBookData) {
        if (p) p->message(msg::kTooLarge);
        return discard(shownError(ErrorCode::TooLarge, msg::kTooLarge));
    }

    // Every item is verified (stream and checksum) on another core while
    // it is copied: a damaged item fails the save instead of travelling on.
    ItemCheck check(*this, tree_.main(), std::move(copied));
    auto start = writeBook(*out, s, progress, bar);
    if (!start) check.stop();
    // The data goes to the disk while the check finishes (the rename waits
    // for both); the commit's own flush then finds little left to do.
    if (start) (void)out->sync();
    if (auto damaged = check.finish(); start && damaged) return discard(*damaged);
    if (!start && start.error().code == ErrorCode::Cancelled) return discard(start.error());
    if (!start)
        return discard(makeError(ErrorCode::SaveFailed, "step 11: " + start.error().message));
    if (mode == SaveMode::ReaderBuild) {
        if (auto f = appendFooter(*out, EmbeddedKind::ReaderBook, *start); !f)
            return discard(makeError(ErrorCode::SaveFailed, "step 31: " + f.error().message));
    }
    // The file is flushed again in commitTemporary, after its mode is set.

    // The index backup lets recovery rebuild the tree after a failed save.
    if (ctx_.indexBackup && !partial && !session_.folder().empty()) {
        if (auto backup = DataFile::open(session_.indexBackup(), DataFile::Mode::ReadWrite)) {
            backup->truncate(0);
            std::uint64_t at = 0;
            // Copied from the new Book itself, inside the kernel.
            AreaSource b;
            const std::uint64_t recordsAt = *start + format::kHeaderBytes + s.notice.size();
            const std::uint64_t recordsLength = s.records.size() * format::kRecordBytes;
            b.add(s.header.bytes());
            b.add(FileRange{&*out, recordsAt, recordsLength});
            b.add(FileRange{&*out, recordsAt + recordsLength, s.header.treeRecordLength()});
            b.add(FileRange{&*out, recordsAt, recordsLength});
            (void)writeArea(*backup, at, b);
        }
    }

    if (!leftOut.empty() && p) p->message(leftOutMessage(tree_.main(), leftOut));

    Written w;
    w.temporary = std::move(*temporary);
    w.start = *start;
    w.header = *readHeader(w.temporary.file, *start);
    w.settings = s.settings;
    w.records = std::move(s.records);
    return w;
}

void OpenBook::adopt(Written&& w, const fs::path& target) {
    // The new file replaces the old one as the Book held open; the records
    // in memory now point into it.
    holdFile(std::move(w.temporary.file));
    path_ = target;
    start_ = w.start;
    header_ = w.header;
    settings_ = w.settings;
    bookLength_ = file_.size() - start_;
    if (auto layout = locateLeadingAreas(header_, start_, bookLength_)) {
        layout_ = *layout;
        (void)locateTrailingAreas(layout_, settings_, header_.version());
    }
    pagesInBookFile_ = layout_.pageArea.length > 0;
    for (std::size_t i = 0; i < w.records.size() && i < tree_.main().size(); ++i) {
        tree_.main()[i].record = w.records[i];
        tree_.main()[i].slot = static_cast<long>(i);
    }
    open_ = true;
}

Result<TargetClaim> OpenBook::claimTarget(const fs::path& target) const {
    // A Book another process holds open must not be replaced under it (its
    // next save would bring back its own version and lose this one), nor
    // may two saves of this or other processes both report writing one
    // target; and nothing but a regular file is replaced.
    auto claim = TargetClaim::take(target, &file_);
    if (!claim) {
        if (claim.error().code == ErrorCode::AlreadyOpen ||
            claim.error().code == ErrorCode::Refused) {
            tell(claim.error().message);
            return shownError(claim.error().code, claim.error().message);
        }
        return claim.error();
    }
    return claim;
}

Status OpenBook::commitClaimed(SaveTemporary& temporary, const fs::path& target,
                               const TargetClaim& claim) {
    auto c = temporary.commit(target, &claim);
    if (!c && c.error().code == ErrorCode::AlreadyOpen) {
        tell(c.error().message);
        return shownError(c.error().code, c.error().message);
    }
    return c;
}

Status OpenBook::savefile1(const fs::path& requested, SaveMode mode, Progress* bar) {
    Prompter* p = ctx_.prompter;
    auto say = [&](const std::string& text) {
        if (p) p->message(text);
    };
    // 1.
    if (readingMode() && mode != SaveMode::ReaderBuild)
        return makeError(ErrorCode::ReadingMode, "");
    const fs::path target = realTarget(requested);
    // Claimed before anything opens it (a FIFO would wait for a writer).
    auto claim = claimTarget(target);
    if (!claim) return claim.error();
    const bool sameAsCurrent = open_ && !path_.empty() && samePath(target, path_);
    // 3.
    if (dataError_ && sameAsCurrent) {
        say(msg::kDataErrorSave);
        return shownError(ErrorCode::DataError, msg::kDataErrorSave);
    }
    // 4. Someone else changed or replaced the Book file since it was opened
    // or saved: its size, time or inode differ.
    if (open_ && file_.isOpen()) {
        auto now = identityOf(path_);
        if (!now || !recorded_ || *now != *recorded_) {
            const std::string p8 = path_.string();
            say("文件" + p8 +
                "已被修改过!可能是多次打开同一文件操作!"
                "\r\n如果要多次打开同一文件，请复制个幅本文件再打开!");
            dataError_ = true;
            if (sameAsCurrent) {
                const std::string text = "文件" + p8 + "已被修改，\r\n请另存为一不同名的文件!";
                say(text);
                return shownError(ErrorCode::Changed, text);
            }
        }
    }
    // 5.
    if (tree_.main().empty() || target.empty()) return makeError(ErrorCode::Empty, "");

    const bool adoptIt = mode == SaveMode::Save || (mode == SaveMode::SaveAs && sameAsCurrent);
    if (adoptIt) {
        if (p) p->progress("正在初始化数据-整理数据");
        if (auto c = consolidateBin(); !c) {
            say(c.error().message);
            dataError_ = true;
            return shownError(c.error().code, c.error().message);
        }
    }
    auto written = writeTo(target, mode, 0, tree_.main().size(), bar);
    // A cancelled save leaves the old Book as it was, and no data error.
    if (!written && written.error().code == ErrorCode::Cancelled) return written.error();
    if (!written) {
        dataError_ = true;
        if (written.error().code == ErrorCode::Item) {
            say(written.error().message);
            return shownError(ErrorCode::Item, written.error().message);
        }
        return written.error();
    }
    if (auto c = commitClaimed(written->temporary, target, *claim); !c) {
        // Another save took the target meanwhile: this Book is as it was.
        if (c.error().code != ErrorCode::AlreadyOpen) dataError_ = true;
        return c;
    }
    if (adoptIt) {
        adopt(std::move(*written), target);
        if (mode == SaveMode::Save) state_ = ChangeState::Unchanged;
        bookmarksChanged_ = false;
        dataError_ = false;
    }
    if (p) p->progress(msg::kSaved);
    return Ok{};
}

Status OpenBook::savePartial(const fs::path& requested, std::size_t first, Progress* bar) {
    if (first >= tree_.main().size()) return makeError(ErrorCode::Index, "no such Directory");
    return writePart(realTarget(requested), SaveMode::SaveAs, first, tree_.main().subtreeEnd(first),
                     bar, std::nullopt);
}

Status OpenBook::writePart(const fs::path& target, SaveMode mode, std::size_t first,
                           std::size_t end, Progress* bar, std::optional<OpenMode> openMode) {
    auto claim = claimTarget(target);
    if (!claim) return claim.error();
    auto written = writeTo(target, mode, first, end, bar, openMode);
    if (!written) {
        if (written.error().code == ErrorCode::Item && ctx_.prompter) {
            ctx_.prompter->message(written.error().message);
            return shownError(ErrorCode::Item, written.error().message);
        }
        return written.error();
    }
    return commitClaimed(written->temporary, target, *claim);
}

Status OpenBook::saveIntoBuild(const fs::path& requested, std::optional<std::size_t> first,
                               OpenMode openMode, Progress* bar) {
    if (tree_.main().empty()) return makeError(ErrorCode::Empty, "");
    if (first && *first >= tree_.main().size())
        return makeError(ErrorCode::Index, "no such Directory");
    const std::size_t from = first.value_or(0);
    const std::size_t end = first ? tree_.main().subtreeEnd(*first) : tree_.main().size();
    return writePart(realTarget(requested), SaveMode::ReaderBuild, from, end, bar, openMode);
}

Status OpenBook::updateRecordsInPlace() {
    if (!needsRecordUpdate())
        return makeError(ErrorCode::State,
                         "records are written back only when just bookmarks changed");
    // Each record goes back to the slot it was read from; hidden Directories
    // (moved out of the main tree in reading mode) included. A Directory
    // without a slot means the tree changed: that needs a full save.
    const std::size_t size = layout_.recordSize;
    const std::size_t count = layout_.records.length / std::max<std::size_t>(size, 1);
    std::vector<const tree::TreeNode*> bySlot(count, nullptr);
    for (const auto* t : {&tree_.main(), &tree_.hidden()})
        for (const auto& n : t->nodes()) {
            if (n.slot < 0 || static_cast<std::size_t>(n.slot) >= count || bySlot[n.slot])
                return makeError(ErrorCode::State, "the tree changed since the Book was read");
            bySlot[static_cast<std::size_t>(n.slot)] = &n;
        }
    auto r = rewriteHeldFile([&](DataFile& f) {
        for (std::size_t i = 0; i < count; ++i) {
            if (!bySlot[i]) continue;
            const auto& bytes = bySlot[i]->record.bytes();
            if (!f.writeAt(layout_.records.start + i * size, std::span(bytes).first(size)))
                return false;
        }
        return true;
    });
    if (r) bookmarksChanged_ = false;
    return r;
}

}  // namespace qz::store
