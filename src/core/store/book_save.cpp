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

#include <cerrno>
#include <list>
#include <system_error>

#include "common/byte_io.h"
#include "store/book_writer.h"
#include "store/embedded_book.h"
#include "store/open_book.h"
#include "text/gbk_bytes.h"
#include "text/gbk_codec.h"
#include "tree/new_record.h"

namespace qz::store {

namespace fs = std::filesystem;

namespace {

// An attachment entry that claims a longer length than this marks that Directory's attachments as
// broken, and they are left out of the written Book.
constexpr std::uint64_t kMaxAttachment = 629145600;  // 600 MiB
// Each attachment index entry is 120 bytes. It holds the 0-based data position as a 32-bit value
// at offset 0 and the signed 32-bit length at offset 4.
constexpr std::size_t kEntryBytes = 120;

// Pages of kinds 4, 5 and 6 carry 30 extra bytes after the 4-byte prefix, so their stored size is
// 4 + 30 + flen. Other kinds take 4 + flen.
bool hasStamp(std::uint8_t kind) {
    return kind == 4 || kind == 5 || kind == 6;
}

// When both paths exist, the files they name are compared, so another spelling of the same file
// counts as the same. Otherwise the normalized path text is compared.
bool samePath(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    if (fs::exists(a, ec) && fs::exists(b, ec)) return fs::equivalent(a, b, ec);
    return a.lexically_normal() == b.lexically_normal();
}

// The first ten characters of tree::timestamp() are stored as the header's save date.
std::string today() {
    return tree::timestamp().substr(0, 10);
}

// A source file opened once per save, by path.
class Sources {
  public:
    // A path asked for earlier in this save returns the file already opened, so each source is
    // opened at most once. A path that cannot be opened gives a "missing" error.
    Result<const DataFile*> get(const fs::path& p) {
        for (auto& [path, file] : open_)
            if (path == p) return &file;
        auto f = DataFile::open(p, DataFile::Mode::Read);
        if (!f) return makeError("missing", "数据文件已被删除！");
        open_.emplace_back(p, std::move(*f));
        return &open_.back().second;
    }

  private:
    // FileRanges keep pointers into this container. A list never moves its elements when one is
    // added, so those pointers stay valid for the whole save.
    std::list<std::pair<fs::path, DataFile>> open_;  // stable addresses
};

// A byte range of a source, checked against its size.
Result<FileRange> rangeOf(Sources& sources, const fs::path& file, std::uint64_t offset,
                          std::uint64_t length) {
    auto f = sources.get(file);
    if (!f) return f.error();
    // The test is written as offset > size or length > size - offset so that offset + length
    // cannot overflow. With size 100, offset 90 and length 20 the range is refused, while offset
    // 100 with length 0 is accepted.
    if (offset > (*f)->size() || length > (*f)->size() - offset)
        return makeError("past-end", "an item lies past the end of " + file.string());
    return FileRange{*f, offset, length};
}

std::string titleUtf8(const std::string& gbk) {
    return text::gbkToUtf8Lossy(gbk);
}

// Temporary files of saves whose process died ("<stem><pid>" with no such
// process any more) are removed; a running save's file is left alone.
void removeStaleTemporaries(const fs::path& folder, const std::string& stem) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        // Only names made of the stem followed by a suffix are considered here. Every other file
        // in the folder is skipped.
        if (name.size() <= stem.size() || name.compare(0, stem.size(), stem) != 0) continue;
        const std::string digits = name.substr(stem.size());
        // The suffix must be one to nine digits, so std::stol cannot overflow and the value fits
        // pid_t. Any other suffix leaves the file alone.
        if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9)
            continue;
        const pid_t pid = static_cast<pid_t>(std::stol(digits));
        // A file carrying this process's own pid is removed too, since writeTo creates it afresh.
        // kill with signal 0 only probes: ESRCH means no such process. A failure for lack of
        // permission means the process exists, so its file is kept.
        if (pid == ::getpid() || (::kill(pid, 0) != 0 && errno == ESRCH)) fs::remove(e.path(), ec);
    }
}

}  // namespace

// Holds what writeTo produced and what adopt needs to switch the open Book to the new file. start
// is where the Book begins inside that file, after any executable part.
struct OpenBook::Written {
    DataFile file;  // the temporary file, now complete and locked
    fs::path temporary;
    std::uint64_t start = 0;
    BookHeader header;
    SettingsBlock settings;
    std::vector<DirectoryRecord> records;  // as written
};

// Handles each bin entry whose Page, link, music or summary is still read from the Book file
// (selector 0). Those bytes are appended to the matching session file, and the record is repointed
// there. A copy that fails leaves that item as it was, and the method returns Ok in every case.
Status OpenBook::consolidateBin() {
    // Items of deleted Directories must stay readable in this session after
    // the old Book file is gone: move those still in the Book file into the
    // session files.
    ItemLocator loc = locator();
    Sources sources;
    auto copyToSession = [&](const ItemLocation& from, std::uint64_t length,
                             SessionFileKind kind) -> Result<std::uint64_t> {
        auto range = rangeOf(sources, from.file, from.offset, length);
        if (!range) return range.error();
        auto out = DataFile::open(session_.file(kind), DataFile::Mode::ReadWrite);
        if (!out) return makeError("append", "保存数据出错32！");
        // at is kept apart from pos because writeArea advances pos, and the caller needs the
        // start.
        std::uint64_t at = out->size();
        AreaSource area;
        area.add(*range);
        std::uint64_t pos = at;
        if (!writeArea(*out, pos, area)) return makeError("append", "保存数据出错32！");
        return at;
    };
    for (std::size_t i = 0; i < tree_.bin.size(); ++i) {
        auto& r = tree_.bin[i].record;
        // The copied length includes the 4-byte prefix and, for stamped kinds, the 30-byte block.
        // A kind-5 Page with flen 1000 copies 1034 bytes.
        if (r.pageSelector() == 0 && r.flen() > 0 && r.ft() > 0) {
            auto where = loc.page(r);
            if (where) {
                auto at = copyToSession(*where, 4 + (hasStamp(r.istxt()) ? 30 : 0) + r.flen(),
                                        SessionFileKind::Pages);
                if (at) {
                    // Positions are stored as offset + 1, matching the ft() > 0 test for a present
                    // Page. Data appended at offset 500 is recorded as 501.
                    r.setFt(static_cast<std::uint32_t>(*at + 1));
                    r.setPageSelector(1);
                }
            }
        }
        if (r.linkSelector() == 0 && r.lks() > 0 && r.linkLength() > 0) {
            if (auto where = loc.link(r)) {
                if (auto at = copyToSession(*where, 4 + r.linkLength(), SessionFileKind::Links)) {
                    r.setLks(static_cast<std::int32_t>(*at + 1));
                    r.setLinkSelector(1);
                }
            }
        }
        if (r.musicSelector() == 0 && r.musicLength() > 0 && r.musicPosition() > 0) {
            if (auto where = loc.music(r)) {
                if (auto at = copyToSession(*where, r.musicLength(), SessionFileKind::Music)) {
                    r.setMusicPosition(static_cast<std::uint32_t>(*at + 1));
                    // Unlike the other items, music switches its source by incrementing the whole
                    // selector byte.
                    r.setMusicSelectorByte(static_cast<std::uint8_t>(r.musicSelectorByte() + 1));
                }
            }
        }
        if (r.summarySelector() == 0 && r.summaryLength() > 0 && r.summaryPosition() > 0) {
            if (auto where = loc.summary(r)) {
                if (auto at =
                        copyToSession(*where, 4 + r.summaryLength(), SessionFileKind::Summaries)) {
                    r.setSummaryPosition(static_cast<std::uint32_t>(*at + 1));
                    r.setSummarySelector(1);
                }
            }
        }
        // Attachments of deleted Directories stay where they are; they are
        // dropped from the bin copy rather than left pointing at a file
        // that is about to go.
        if (r.attachmentSelector() == 0 && r.attachmentCount() > 0) r.setAttachmentCount(0);
    }
    return Ok{};
}

// Writes Directories first to end - 1 of the main tree into a temporary file beside target. Each
// kept item is copied from wherever the locator finds it, and its position is renumbered to its
// place in the new areas. On any failure the temporary file is closed and removed. The returned
// Written keeps the file open for the caller to rename.
Result<OpenBook::Written> OpenBook::writeTo(const fs::path& target, SaveMode mode,
                                            std::size_t first, std::size_t end) {
    Prompter* p = ctx_.prompter;
    auto progress = [&](std::string_view text) {
        if (p) p->progress(text);
    };
    // A partial save covers a subtree. With first 3 and end 7 in a ten-Directory tree, four
    // Directories are written.
    const bool partial = first != 0 || end != tree_.main.size();
    progress("正在初始化数据");

    // The target's folder must take the temporary file.
    std::error_code ec;
    // A bare file name has no parent path, so the current folder is used.
    fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // An existing target that cannot be written is refused before anything is created. A missing
    // target passes this check because the rename creates it.
    if (fs::exists(target, ec) && ::access(target.c_str(), W_OK) != 0) {
        if (p) p->message(msg::kReadOnlyTarget);
        return makeError("read-only", msg::kReadOnlyTarget);
    }
    // The temporary name starts with a dot and ends with this process's id, so saves by different
    // processes to the same target use different files.
    const std::string stem = "." + target.filename().string() + ".saving";
    removeStaleTemporaries(folder, stem);
    fs::path temporary = folder / (stem + std::to_string(::getpid()));
    // A leftover from an earlier save by this same pid is removed, so the file starts empty.
    fs::remove(temporary, ec);
    auto out = DataFile::open(temporary, DataFile::Mode::ReadWrite);
    if (!out) {
        if (p) p->message(msg::kTargetOpenFailed);
        return makeError("open-target", msg::kTargetOpenFailed);
    }
    // Every failure after the temporary file exists goes through discard, so no half-written file
    // stays behind.
    auto discard = [&](Error e) -> Error {
        out->close();
        fs::remove(temporary, ec);
        return e;
    };

    // A Reader build keeps its executable part; the Book follows it.
    if (mode == SaveMode::ReaderBuild) {
        // The current target is read for its executable part, which is copied first so that the
        // Book starts right after it. In this mode the target must already exist.
        auto exe = DataFile::open(target, DataFile::Mode::Read);
        if (!exe) return discard(makeError("open-target", msg::kTargetOpenFailed));
        AreaSource part;
        part.add(FileRange{&*exe, 0, executablePartLength(*exe)});
        std::uint64_t at = 0;
        if (!writeArea(*out, at, part))
            return discard(makeError("write", "cannot copy the executable"));
    }

    BookSections s;
    s.header = header_;
    s.header.setSaveDate(today());
    // The Book's own open mode (its setting), not the mode of this session.
    s.header.setOpenMode(mode == SaveMode::SaveAs && dataError_
                             ? OpenMode::Normal
                             : header_.openMode().value_or(OpenMode::Normal));
    s.header.setVersion(format::kCurrentVersion);
    // A signature the header already accepts is kept. Otherwise the current signature is written.
    s.header.setSignature(header_.signatureAccepted() ? header_.signature()
                                                      : std::string(format::kCurrentSignature));
    s.header.setFormatMarker(format::kCurrentFormatMarker);
    s.upgradeFile = mode == SaveMode::Upgrade;
    s.notice = notice_;
    s.settings = settings_;
    s.interfaceBlock = interface_;

    ItemLocator loc = locator();
    // These sources stay open until writeTo returns, because the FileRanges collected into s point
    // at them and are read only when the Book is written.
    Sources sources;
    // The byte range of an item that `where` located.
    auto itemRange = [&](const Result<ItemLocation>& where, std::uint64_t length) {
        return where ? rangeOf(sources, where->file, where->offset, length)
                     : Result<FileRange>(where.error());
    };
    // These are the running sizes of each new area. A kept Page, link, music or summary is
    // recorded at the sum before it plus one. Attachment positions use the plain 0-based sums.
    std::uint64_t pageSum = 0, linkSum = 0, musicSum = 0, indexSum = 0, dataSum = 0, summarySum = 0;
    const bool pageTurning = header_.pageTurning();
    // Depths in the written tree are made relative to the first Directory, so the root of a
    // partial save's subtree becomes depth 0.
    const int baseDepth = tree_.main[first].depth;
    ByteVector attachmentIndex;

    for (std::size_t i = first; i < end; ++i) {
        const tree::TreeNode& node = tree_.main[i];
        DirectoryRecord r = node.record;
        const std::size_t number = i + 1;

        // Page
        const std::uint8_t kind = r.istxt();
        // With page turning on, only Pages of kinds 0, 11, 12, 15 and 16 are kept. Without page
        // turning, any Page with a length and a position is kept.
        const bool pageKept =
            r.flen() > 0 && r.ft() > 0 &&
            (!pageTurning || kind == 0 || kind == 11 || kind == 12 || kind == 15 || kind == 16);
        if (pageKept) {
            const std::uint64_t size = 4 + (hasStamp(kind) ? 30 : 0) + r.flen();
            auto range = itemRange(loc.page(r), size);
            if (range) {
                // The first four bytes of the stored Page are read. A nonzero value on a Page
                // marked compressed brings up a message naming the Directory, but the Page is
                // still copied.
                std::array<std::uint8_t, 4> prefix{};
                range->file->readAt(range->offset, prefix);
                if (readLE<std::uint32_t>(prefix, 0) != 0 && r.storedCompressed() && p)
                    p->message(std::string(partial ? "提示1：第" : "提示2：第") +
                               std::to_string(number) +
                               "个目录数据可能存在异常，请查看，如果有异常，则进行备份并打开备份文"
                               "件！\n目录名：" +
                               titleUtf8(node.name));
                s.pageArea.add(*range);
                // A Page's new position is the area size so far plus one. After earlier Pages of
                // 1034 and 504 bytes, this Page is recorded at 1539.
                r.setFt(static_cast<std::uint32_t>(pageSum + 1));
                r.setPageSelector(0);
                pageSum += size;
            } else {
                if (p)
                    p->message(std::string(partial ? "提示1：第" : "提示2：第") +
                               std::to_string(number) +
                               "个目录数据可能存在异常，请查看，如果有异常，则进行备份并打开备份文"
                               "件！\n目录名：" +
                               titleUtf8(node.name));
                // A Page that cannot be located, or that lies past its file's end, is cleared from
                // the record after the message, and the save goes on.
                r.setFt(0);
                r.setFlen(0);
                r.setHtl(0);
            }
        } else {
            r.setFt(0);
            r.setFlen(0);
            r.setHtl(0);
        }

        // Link data
        const bool browseWithoutTurning = s.header.openMode() == OpenMode::Browse && !pageTurning;
        // Link data is kept for kind-0 Pages, for link types 1 and 2, and for kind-10 Pages unless
        // the Book opens in Browse mode without page turning.
        const bool linkKept = r.lks() > 0 && r.linkLength() > 0 &&
                              (kind == 0 || r.linkType() == 1 || r.linkType() == 2 ||
                               (kind == 10 && !browseWithoutTurning));
        if (linkKept) {
            auto range = itemRange(loc.link(r), 4 + std::uint64_t{r.linkLength()});
            if (range) {
                s.linkArea.add(*range);
                r.setLks(static_cast<std::int32_t>(linkSum + 1));
                r.setLinkSelector(0);
                linkSum += 4 + r.linkLength();
            } else {
                r.setLks(0);
                r.setLinkLength(0);
            }
        } else if (r.lks() > 0) {
            r.setLks(0);
            r.setLinkLength(0);
        }

        // Music
        if (r.musicLength() > 0 && r.musicPosition() > 0) {
            auto range = itemRange(loc.music(r), r.musicLength());
            if (range) {
                s.musicArea.add(*range);
                r.setMusicPosition(static_cast<std::uint32_t>(musicSum + 1));
                musicSum += r.musicLength();
            } else {
                r.setMusicPosition(0);
                r.setMusicLength(0);
            }
        }
        // The selector byte is rewritten from the word-wrap flag: 10 when word wrap is off, 0
        // otherwise. This replaces any session selector set earlier.
        r.setMusicSelectorByte(r.wordWrapOff() ? 10 : 0);

        // Attachments: entries get the positions of their data in the new
        // data section.
        if (r.attachmentCount() > 0) {
            const std::uint64_t count = r.attachmentCount();
            // The Directory's whole index of count × 120 bytes is located and read at once, so
            // three attachments read 360 bytes.
            auto entries = itemRange(
                loc.locate(ItemKind::AttachmentIndex, r.attachmentSelector(),
                           std::uint64_t{r.attachmentIndexPosition()} + 1, count * kEntryBytes),
                count * kEntryBytes);
            ByteVector mine;
            std::vector<FileRange> data;
            bool broken = !entries;
            if (entries) {
                mine.resize(static_cast<std::size_t>(count * kEntryBytes));
                broken = !entries->file->readAt(entries->offset, mine);
            }
            // Positions are counted in localSum, so a Directory whose attachments turn out broken
            // leaves dataSum untouched.
            std::uint64_t localSum = dataSum;
            for (std::uint64_t a = 0; !broken && a < count; ++a) {
                std::span<std::uint8_t> entry(mine.data() + a * kEntryBytes, kEntryBytes);
                const std::int32_t length = readLE<std::int32_t>(entry, 4);
                if (length < 0 || static_cast<std::uint64_t>(length) > kMaxAttachment) {
                    broken = true;
                    break;
                }
                auto range =
                    itemRange(loc.locate(ItemKind::AttachmentData, r.attachmentSelector(),
                                         std::uint64_t{readLE<std::uint32_t>(entry, 0)} + 1, 0),
                              30 + static_cast<std::uint64_t>(length));
                if (!range) {
                    broken = true;
                    break;
                }
                // The entry's position is rewritten in the copied index to its 0-based offset in
                // the new data section.
                writeLE<std::uint32_t>(entry, 0, static_cast<std::uint32_t>(localSum));
                data.push_back(*range);
                localSum += 30 + static_cast<std::uint64_t>(length);
            }
            if (broken) {
                // A broken set drops all of this Directory's attachments, not only the bad one.
                r.setAttachmentCount(0);
            } else {
                // The index position is 0-based in the new index section. After earlier
                // Directories with one and two attachments, it is 360.
                r.setAttachmentIndexPosition(static_cast<std::uint32_t>(indexSum));
                attachmentIndex.insert(attachmentIndex.end(), mine.begin(), mine.end());
                for (const auto& d : data) s.attachmentData.add(d);
                indexSum += count * kEntryBytes;
                dataSum = localSum;
            }
        }
        // All selectors are set to 0 because every kept item now lies in the new Book file.
        r.setAttachmentSelector(0);

        // Summary
        if (r.summaryLength() > 0 && r.summaryPosition() > 0) {
            auto range = itemRange(loc.summary(r), 4 + std::uint64_t{r.summaryLength()});
            if (range) {
                s.summaryArea.add(*range);
                r.setSummaryPosition(static_cast<std::uint32_t>(summarySum + 1));
                summarySum += 4 + r.summaryLength();
            } else {
                r.setSummaryPosition(0);
                r.setSummaryLength(0);
            }
        }
        r.setSummarySelector(0);
        r.setLinkSelector(0);
        r.setPageSelector(0);

        s.records.push_back(r);
        // Titles are cleaned as the tree text needs them.
        std::string title;
        // Carriage returns and line feeds are removed because each Directory takes one line of the
        // tree text. The result then passes through text::dropTrailingHalf.
        for (char c : node.name)
            if (c != '\r' && c != '\n') title.push_back(c);
        s.tree.push_back({node.depth - baseDepth, std::string(text::dropTrailingHalf(title))});
    }
    s.attachmentIndex = std::move(attachmentIndex);

    // Sections kept from the opened Book file as they are.
    if (!annotationRecord_.empty()) s.annotationRecord = annotationRecord_;
    // Sections copied unchanged from the held Book file are included only in a full save of an
    // opened Book. An upgrade also leaves out the picture record.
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

    // The returned start is where the Book begins in the file, which lies after the executable
    // part in a Reader build.
    auto start = writeBook(*out, s, progress);
    if (!start) return discard(makeError("SA", "step 11: " + start.error().message));
    if (mode == SaveMode::ReaderBuild) {
        if (auto f = appendFooter(*out, EmbeddedKind::ReaderBook, *start); !f)
            return discard(makeError("SA", "step 31: " + f.error().message));
    }
    // The data is flushed before the index backup is written and before the caller renames the
    // file.
    if (!out->sync()) return discard(makeError("SA", "step 31: the file could not be flushed"));

    // The index backup lets recovery rebuild the tree after a failed save.
    if (!partial && !session_.folder().empty()) {
        if (auto backup = DataFile::open(session_.indexBackup(), DataFile::Mode::ReadWrite)) {
            backup->truncate(0);
            std::uint64_t at = 0;
            AreaSource b;
            b.add(ByteVector(s.header.bytes().begin(), s.header.bytes().end()));
            for (const auto& r : s.records) b.add(ByteVector(r.bytes().begin(), r.bytes().end()));
            // The tree text sits after the header, the notice and the records: start + header
            // bytes + notice length + count × record bytes.
            std::uint64_t treeAt = *start + format::kHeaderBytes + s.notice.size() +
                                   s.records.size() * format::kRecordBytes;
            b.add(FileRange{&*out, treeAt, s.header.treeRecordLength()});
            for (const auto& r : s.records) b.add(ByteVector(r.bytes().begin(), r.bytes().end()));
            (void)writeArea(*backup, at, b);
        }
    }

    Written w;
    w.file = std::move(*out);
    w.temporary = temporary;
    w.start = *start;
    // The header is read back from the written file, so it carries the lengths and checksums
    // filled in while writing.
    w.header = *readHeader(w.file, *start);
    w.settings = s.settings;
    w.records = std::move(s.records);
    return w;
}

// Switches the open Book to the just-written file. The layout is located again from the new
// header, and the written records replace the tree's records index by index. It is called only
// after a full save, where record i belongs to Directory i.
void OpenBook::adopt(Written&& w, const fs::path& target) {
    // The new file replaces the old one as the Book held open; the records
    // in memory now point into it.
    file_ = std::move(w.file);
    path_ = target;
    start_ = w.start;
    header_ = w.header;
    settings_ = w.settings;
    // recordedSize_ is the size the next save compares with to tell whether another process
    // changed the file.
    bookLength_ = file_.size() - start_;
    if (auto layout = locateLeadingAreas(header_, start_, bookLength_)) {
        layout_ = *layout;
        (void)locateTrailingAreas(layout_, settings_, header_.version());
    }
    for (std::size_t i = 0; i < w.records.size() && i < tree_.main.size(); ++i)
        tree_.main[i].record = w.records[i];
    recordedSize_ = file_.size();
    open_ = true;
}

Status OpenBook::savefile1(const fs::path& target, SaveMode mode) {
    Prompter* p = ctx_.prompter;
    auto say = [&](const std::string& text) {
        if (p) p->message(text);
    };
    // 1.
    if (readingMode() && mode != SaveMode::ReaderBuild) return makeError("reading-mode", "");
    const bool sameAsCurrent = open_ && !path_.empty() && samePath(target, path_);
    // 3.
    if (dataError_ && sameAsCurrent) {
        say(msg::kDataErrorSave);
        return makeError("data-error", msg::kDataErrorSave);
    }
    // 4. Someone else changed the Book file since it was opened or saved.
    if (open_ && file_.isOpen()) {
        std::error_code ec;
        auto size = fs::file_size(path_, ec);
        // A size that differs from recordedSize_ is taken as a change by someone else and sets
        // dataError_. Saving over the same file is refused, but saving to another file goes on.
        if (ec || size != recordedSize_) {
            const std::string p8 = path_.string();
            say("文件" + p8 +
                "已被修改过!可能是多次打开同一文件操作!"
                "\r\n如果要多次打开同一文件，请复制个幅本文件再打开!");
            dataError_ = true;
            if (sameAsCurrent) {
                say("文件" + p8 + "已被修改，\r\n请另存为一不同名的文件!");
                return makeError("changed", "the Book file was changed by someone else");
            }
        }
    }
    // 5.
    if (tree_.main.empty() || target.empty()) return makeError("empty", "");

    // A SaveAs to another file leaves the open Book on its old file, so the bin need not move and
    // nothing is adopted.
    const bool adoptIt = mode == SaveMode::Save || (mode == SaveMode::SaveAs && sameAsCurrent);
    if (adoptIt) {
        if (p) p->progress("正在初始化数据-整理数据");
        if (auto c = consolidateBin(); !c) return c;
    }
    auto written = writeTo(target, mode, 0, tree_.main.size());
    if (!written) {
        dataError_ = true;
        return written.error();
    }
    // Hold the new file locked before it appears at the target's name.
    written->file.tryLockExclusive();
    std::error_code ec;
    // rename replaces the target in a single step, so the name refers to either the old Book or
    // the new one.
    fs::rename(written->temporary, target, ec);
    if (ec) {
        fs::remove(written->temporary, ec);
        dataError_ = true;
        return makeError("SA", "step 32: cannot replace " + target.string());
    }
    // Syncing the containing folder makes the rename itself durable. A folder that cannot be
    // opened is skipped.
    if (int dir = ::open((target.has_parent_path() ? target.parent_path() : fs::path(".")).c_str(),
                         O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    if (adoptIt) {
        adopt(std::move(*written), target);
        // A SaveAs onto the same file adopts the new file but leaves the change state as it was.
        if (mode == SaveMode::Save) state_ = ChangeState::Unchanged;
        dataError_ = false;
    }
    if (p) p->progress(msg::kSaved);
    return Ok{};
}

// Writes Directory first and its whole subtree to target as a separate Book. Nothing is adopted,
// so the open Book keeps its file and records.
Status OpenBook::savePartial(const fs::path& target, std::size_t first) {
    if (first >= tree_.main.size()) return makeError("index", "no such Directory");
    auto written = writeTo(target, SaveMode::SaveAs, first, tree_.main.subtreeEnd(first));
    if (!written) return written.error();
    std::error_code ec;
    fs::rename(written->temporary, target, ec);
    if (ec) {
        fs::remove(written->temporary, ec);
        return makeError("SA", "cannot replace " + target.string());
    }
    return Ok{};
}

// Overwrites each record in the Book file at records.start + i × recordSize. It then recomputes
// the Book checksum and stores it 228 bytes after the Book start. This is allowed only when no
// change is pending, because nothing but the records is rewritten.
Status OpenBook::updateRecordsInPlace() {
    if (!open_ || state_ != ChangeState::Unchanged)
        return makeError("state", "records can be updated in place only in an unchanged Book");
    auto rw = DataFile::open(path_, DataFile::Mode::ReadWrite);
    if (!rw) return makeError("io", "cannot write " + path_.string());
    const std::size_t size = layout_.recordSize;
    for (std::size_t i = 0; i < tree_.main.size(); ++i) {
        const auto& bytes = tree_.main[i].record.bytes();
        // Only the first recordSize bytes of each record are written, using the size found in the
        // file's layout.
        if (!rw->writeAt(layout_.records.start + i * size, std::span(bytes).first(size)))
            return makeError("io", "cannot write the records");
    }
    std::array<std::uint8_t, 4> sum{};
    writeLE<std::uint32_t>(sum, 0, computeBookChecksum(*rw, start_, bookLength_));
    if (!rw->writeAt(start_ + 228, sum) || !rw->sync())
        return makeError("io", "cannot write the checksum");
    header_.setBookChecksum(readLE<std::uint32_t>(sum, 0));
    // Refreshing recordedSize_ keeps the next save's size check from taking this write for someone
    // else's change.
    recordedSize_ = rw->size();
    return Ok{};
}

}  // namespace qz::store
