// Saving the open Book: the checks before a save, the bin's items moved
// into the session files, the full save in its modes, the partial save and
// the in-place record update. The writing itself is save_writer.cpp.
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
#include "book/pending_save.h"
#include "book/save_temporary.h"
#include "book/save_writer.h"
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

// The item of a Directory that could not be read: the save stops, naming it.
Error unreadable(std::size_t number, const std::string& title, const char* item, const Error& why) {
    return makeError(ErrorCode::Item, "第" + std::to_string(number) + "个目录“" +
                                          text::gbkToUtf8Lossy(title) + "”的" + item +
                                          "无法读取，没有保存：" + why.message);
}

}  // namespace

Status OpenBook::consolidateBin() {
    // Items of deleted Directories must stay readable in this session after
    // the old Book file is gone (a restore brings them back): those still in
    // the Book file move into the session files first.
    ItemLocator loc = locator();
    ItemFiles files(path_, file_.get());
    // Copies `length` bytes at `from` to the end of a session file; the
    // 0-based offset they landed at.
    auto copyToSession = [&](const ItemLocation& from, std::uint64_t length,
                             SessionFileKind kind) -> Result<std::uint64_t> {
        auto range = files.range(from, length);
        if (!range) return range.error();
        auto out = appender_.begin(kind);
        if (!out) return out.error();
        const std::uint64_t at = out->start();
        AreaSource area;
        area.add(*range);
        std::uint64_t pos = at;
        if (!writeArea(out->file(), pos, area))
            return makeError(ErrorCode::Append, "保存数据出错32！");
        out->commit();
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
            auto out = appender_.begin(SessionFileKind::Attachments);
            auto at = out ? out->write(entries) : Result<std::uint64_t>(out.error());
            if (!at)
                return unreadable(number, title, "附件索引",
                                  makeError(ErrorCode::Append, "保存数据出错32！"));
            out->commit();
            r.setAttachmentIndexPosition(static_cast<std::uint32_t>(*at));
            r.setAttachmentSelector(1);
        }
    }
    return Ok{};
}

Result<TargetClaim> OpenBook::claimTarget(const fs::path& target) const {
    // A Book another process holds open must not be replaced under it (its
    // next save would bring back its own version and lose this one), nor
    // may two saves of this or other processes both report writing one
    // target; and nothing but a regular file is replaced.
    auto claim = TargetClaim::take(target, file_.get());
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

Status OpenBook::notSaving() const {
    if (pendingSave_)
        return makeError(ErrorCode::Busy, "a save is running; the Book file stays as it is");
    return Ok{};
}

SaveSnapshot OpenBook::snapshot(std::size_t first, std::size_t end, bool copy) const {
    SaveSnapshot snap;
    snap.reader = reader_;
    snap.indexBackup = ctx_.indexBackup;
    const auto& nodes = tree_.main().nodes();
    snap.liveNodes = std::span(nodes).subspan(first, end - first);
    if (copy) {
        snap.copiedNodes.assign(snap.liveNodes.begin(), snap.liveNodes.end());
        snap.copied = true;
    }
    snap.first = first;
    snap.partial = first != 0 || end != nodes.size();
    snap.header = header_;
    // A full save holds every item inside: a normal Book, whatever this one is.
    snap.header.setDataMode(DataMode::Inside);
    snap.settings = settings_;
    snap.interfaceBlock = interface_;
    snap.notice = notice_;
    snap.annotationRecord = annotationRecord_;
    snap.interfaceFolder = ctx_.interfaceFolder;
    snap.open = open_;
    snap.dataError = dataError_;
    snap.bookItemsVerified = bookItemsVerified_ && open_;
    snap.changes = static_cast<const ChangeTracker&>(state_).changes();
    snap.bookmarkMarks = bookmarkMarks_;
    snap.closings = closings_;
    return snap;
}

Result<std::unique_ptr<PendingSave>> OpenBook::prepareSave(const fs::path& requested,
                                                           SaveMode mode) {
    return prepareSave(requested, mode, true);
}

Result<std::unique_ptr<PendingSave>> OpenBook::prepareSave(const fs::path& requested, SaveMode mode,
                                                           bool copyTree) {
    Prompter* p = ctx_.prompter;
    auto say = [&](const std::string& text) {
        if (p) p->message(text);
    };
    if (auto busy = notSaving(); !busy) return busy.error();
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
    if (open_ && file_->isOpen()) {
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
    // A large-file Book is saved by its index save (savefile1), never
    // replaced by a whole Book written beside the editor.
    if (adoptIt && large_.active())
        return makeError(ErrorCode::State, "a large-file Book saves its index only");
    if (adoptIt) {
        if (p) p->progress("正在初始化数据-整理数据");
        if (auto c = consolidateBin(); !c) {
            say(c.error().message);
            dataError_ = true;
            return shownError(c.error().code, c.error().message);
        }
    }
    std::unique_ptr<PendingSave> pending(
        new PendingSave(*this, target, mode, std::move(*claim), adoptIt));
    pending->snapshot_ = snapshot(0, tree_.main().size(), copyTree);
    if (auto packed = addBookSettings(pending->snapshot_); !packed) return packed.error();
    return pending;
}

Status OpenBook::savefile1(const fs::path& requested, SaveMode mode, Progress* bar) {
    // A large-file Book saves its index; "另存为" elsewhere writes a normal
    // Book and this one keeps its mode.
    if (large_.active() && open_) {
        const fs::path target = realTarget(requested);
        if (mode == SaveMode::Save || (mode == SaveMode::SaveAs && samePath(target, path_)))
            return saveIndex(bar);
        if (mode == SaveMode::SaveAs) {
            if (tree_.main().empty()) return makeError(ErrorCode::Empty, "");
            return writePart(target, SaveMode::SaveAs, 0, tree_.main().size(), bar, std::nullopt);
        }
    }
    // Written and finished at once: the tree cannot change meanwhile and
    // need not be copied.
    auto pending = prepareSave(requested, mode, false);
    if (!pending) return pending.error();
    if (auto w = (*pending)->write(bar); !w && w.error().code == ErrorCode::Cancelled) return w;
    return (*pending)->finish();
}

Status OpenBook::savePartial(const fs::path& requested, std::size_t first, Progress* bar) {
    if (first >= tree_.main().size()) return makeError(ErrorCode::Index, "no such Directory");
    return writePart(realTarget(requested), SaveMode::SaveAs, first, tree_.main().subtreeEnd(first),
                     bar, std::nullopt);
}

Status OpenBook::writePart(const fs::path& target, SaveMode mode, std::size_t first,
                           std::size_t end, Progress* bar, std::optional<OpenMode> openMode) {
    if (auto busy = notSaving(); !busy) return busy;
    auto claim = claimTarget(target);
    if (!claim) return claim.error();
    return writeClaimed(target, *claim, mode, first, end, bar, openMode, std::nullopt);
}

Status OpenBook::writeClaimed(const fs::path& target, const TargetClaim& claim, SaveMode mode,
                              std::size_t first, std::size_t end, Progress* bar,
                              std::optional<OpenMode> openMode,
                              std::optional<SaveTemporary> build) {
    Prompter* p = ctx_.prompter;
    SaveNotes notes{[p](std::string_view text) {
                        if (p) p->message(text);
                    },
                    [p](std::string_view text) {
                        if (p) p->progress(text);
                    }};
    SaveSnapshot snap = snapshot(first, end, false);
    if (auto packed = addBookSettings(snap); !packed) return packed;
    auto written = writeSnapshot(snap, target, mode, bar, notes, openMode, std::move(build));
    if (!written) {
        if (written.error().code == ErrorCode::Item && p) {
            p->message(written.error().message);
            return shownError(ErrorCode::Item, written.error().message);
        }
        return written.error();
    }
    return commitClaimed(written->temporary, target, claim);
}

Status OpenBook::saveIntoBuild(SaveTemporary build, const fs::path& target,
                               const TargetClaim& claim, std::optional<std::size_t> first,
                               OpenMode openMode, Progress* bar) {
    auto drop = [&](Error e) -> Error {
        build.discard();
        return e;
    };
    if (auto busy = notSaving(); !busy) return drop(busy.error());
    if (tree_.main().empty()) return drop(makeError(ErrorCode::Empty, ""));
    if (first && *first >= tree_.main().size())
        return drop(makeError(ErrorCode::Index, "no such Directory"));
    const std::size_t from = first.value_or(0);
    const std::size_t end = first ? tree_.main().subtreeEnd(*first) : tree_.main().size();
    return writeClaimed(target, claim, SaveMode::ReaderBuild, from, end, bar, openMode,
                        std::move(build));
}

}  // namespace qz::store
