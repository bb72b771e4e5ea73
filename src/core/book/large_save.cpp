// Saving a large-file Book: its items stay in the data folder, so a save
// writes the index only, and compaction rewrites the data files.
//
// The index is written to a new file and renamed over the Book, never
// rewritten in place: a crash leaves the old index or the new one, and
// both point at items that are still there (items are only ever appended
// to the data files, and flushed before the index that points at them).
//
// Compaction copies the live items into work files beside the data files,
// then writes the index that points into them, and commits by renaming that
// index to a fixed name in the data folder. Only then are the work files
// renamed over the data files and the index over the Book; an opening that
// finds the committed index finishes those renames (finishCompaction), one
// that finds work files without it removes them. The user never renames
// anything by hand.
#include <algorithm>
#include <list>
#include <system_error>

#include "book/book_settings_files.h"
#include "book/item_files.h"
#include "book/large_data.h"
#include "book/open_book.h"
#include "book/save_temporary.h"
#include "common/byte_io.h"
#include "common/ids_and_times.h"
#include "common/progress.h"
#include "format/book_format.h"
#include "format/book_writer.h"

namespace qz::store {

namespace fs = std::filesystem;

namespace {

using format::kAttachmentEntryBytes;
using format::kAttachmentHeaderBytes;

std::uint64_t sizeOf(const fs::path& p) {
    std::error_code ec;
    auto n = fs::file_size(p, ec);
    return ec ? 0 : n;
}

// Where moved items go: one file per item kind (a work file or a data
// file), or one file for every kind (a Directory's data file). Items are
// gathered per file and written in runs: neighbouring items of a file read
// in tree order join into one range and one kernel copy. (Reading small
// scattered items through memory to write them in long runs measured
// slower here than a kernel copy per item.)
class ItemTarget {
  public:
    using Opener = std::function<Result<DataFile*>(SessionFileKind)>;
    explicit ItemTarget(Opener open) : open_(std::move(open)) {}

    // Appends `length` bytes of `from` to the file of `kind`: the 0-based
    // offset they will land at. A file past the 2G rule is refused.
    Result<std::uint64_t> copy(ItemFiles& files, const ItemLocation& from, std::uint64_t length,
                               SessionFileKind kind) {
        auto range = files.range(from, length);
        if (!range) return range.error();
        AreaSource area;
        area.add(*range);
        return put(std::move(area), kind);
    }
    Result<std::uint64_t> put(AreaSource area, SessionFileKind kind) {
        auto out = open_(kind);
        if (!out) return out.error();
        Pending& p = pending(*out);
        const std::uint64_t at = p.end;
        if (at + area.size() > kMaxBookData) return shownError(ErrorCode::TooLarge, msg::kTooLarge);
        for (const auto& part : area.parts()) {
            if (const auto* bytes = std::get_if<ByteVector>(&part))
                p.area.add(*bytes);
            else
                p.area.add(std::get<FileRange>(part));
        }
        p.end += area.size();
        if (p.area.size() >= kRun) return flush(p) ? Result<std::uint64_t>(at) : writeError(p);
        return at;
    }
    // Writes what is gathered; nothing points at it before this succeeded.
    Status flush() {
        for (auto& p : pending_)
            if (!flush(p)) return writeError(p);
        return Ok{};
    }

  private:
    static constexpr std::uint64_t kRun = 32u << 20;
    struct Pending {
        DataFile* file;
        std::uint64_t end;  // the file's size once `area` is written
        AreaSource area;
    };
    Pending& pending(DataFile* file) {
        for (auto& p : pending_)
            if (p.file == file) return p;
        return pending_.emplace_back(Pending{file, file->size(), {}});
    }
    static bool flush(Pending& p) {
        std::uint64_t at = p.file->size();
        const bool ok = writeArea(*p.file, at, p.area);
        p.area = AreaSource{};
        return ok;
    }
    static Error writeError(const Pending& p) {
        return makeError(ErrorCode::Write, "cannot write " + p.file->path().string());
    }
    Opener open_;
    std::list<Pending> pending_;
};

// Copies the items of `r` whose selector `take` accepts into `target` and
// points `r` at them (selector 0: the data files).
Status copyItems(DirectoryRecord& r, const ItemLocator& loc, ItemFiles& files,
                 const std::function<bool(std::uint8_t)>& take, ItemTarget& target,
                 const std::function<bool(SessionFileKind)>& kinds) {
    auto pos32 = [](std::uint64_t at) { return static_cast<std::uint32_t>(at); };
    if (kinds(SessionFileKind::Pages) && take(r.pageSelector()) && r.flen() > 0 && r.ft() > 0) {
        auto where = loc.page(r);
        if (!where) return where.error();
        auto at = target.copy(files, *where, r.pageItemBytes(), SessionFileKind::Pages);
        if (!at) return at.error();
        r.setFt(pos32(*at + 1));
        r.setPageSelector(0);
    }
    if (kinds(SessionFileKind::Links) && take(r.linkSelector()) && r.lks() > 0 &&
        r.linkLength() > 0) {
        auto where = loc.link(r);
        if (!where) return where.error();
        auto at =
            target.copy(files, *where, 4 + std::uint64_t{r.linkLength()}, SessionFileKind::Links);
        if (!at) return at.error();
        r.setLks(static_cast<std::int32_t>(*at + 1));
        r.setLinkSelector(0);
    }
    if (kinds(SessionFileKind::Music) && take(r.musicSelector()) && r.musicLength() > 0 &&
        r.musicPosition() > 0) {
        auto where = loc.music(r);
        if (!where) return where.error();
        auto at = target.copy(files, *where, r.musicLength(), SessionFileKind::Music);
        if (!at) return at.error();
        r.setMusicPosition(pos32(*at + 1));
        r.setMusicSelectorByte(static_cast<std::uint8_t>(r.musicSelectorByte() / 10 * 10));
    }
    if (kinds(SessionFileKind::Summaries) && take(r.summarySelector()) && r.summaryLength() > 0 &&
        r.summaryPosition() > 0) {
        auto where = loc.summary(r);
        if (!where) return where.error();
        auto at = target.copy(files, *where, 4 + std::uint64_t{r.summaryLength()},
                              SessionFileKind::Summaries);
        if (!at) return at.error();
        r.setSummaryPosition(pos32(*at + 1));
        r.setSummarySelector(0);
    }
    if (kinds(SessionFileKind::Attachments) && take(r.attachmentSelector()) &&
        r.attachmentCount() > 0) {
        // Each Attachment's header and record first, then the entries
        // pointing at them.
        const std::uint64_t count = r.attachmentCount();
        const std::uint8_t selector = r.attachmentSelector();
        auto index = loc.locate(ItemKind::AttachmentIndex, selector,
                                std::uint64_t{r.attachmentIndexPosition()} + 1,
                                count * kAttachmentEntryBytes, &r);
        if (!index) return index.error();
        auto range = files.range(*index, count * kAttachmentEntryBytes);
        if (!range) return range.error();
        ByteVector entries(static_cast<std::size_t>(count * kAttachmentEntryBytes));
        if (!range->file->readAt(range->offset, entries))
            return makeError(ErrorCode::Io, "cannot read an attachment index");
        for (std::uint64_t a = 0; a < count; ++a) {
            std::span<std::uint8_t> entry(entries.data() + a * kAttachmentEntryBytes,
                                          kAttachmentEntryBytes);
            const std::int32_t length = readLE<std::int32_t>(entry, 4);
            if (length < 0)
                return makeError(ErrorCode::Damaged, "an attachment length is negative");
            auto from = loc.locate(ItemKind::AttachmentData, selector,
                                   std::uint64_t{readLE<std::uint32_t>(entry, 0)} + 1, 0, &r);
            if (!from) return from.error();
            auto at = target.copy(files, *from,
                                  kAttachmentHeaderBytes + static_cast<std::uint64_t>(length),
                                  SessionFileKind::Attachments);
            if (!at) return at.error();
            writeLE<std::uint32_t>(entry, 0, pos32(*at));
        }
        auto at = target.put(AreaSource(std::move(entries)), SessionFileKind::Attachments);
        if (!at) return at.error();
        r.setAttachmentIndexPosition(pos32(*at));
        r.setAttachmentSelector(0);
    }
    return Ok{};
}

bool everyKind(SessionFileKind) {
    return true;
}

// Files opened for appending while items move, flushed before any index
// points at them.
class OpenedFiles {
  public:
    Result<DataFile*> get(const fs::path& p,
                          const std::function<Status(DataFile&)>& onCreate = {}) {
        for (auto& [path, file] : files_)
            if (path == p) return &file;
        std::error_code ec;
        const bool existed = fs::exists(p, ec);
        if (!existed) fs::create_directories(p.parent_path(), ec);
        auto f = DataFile::open(p, DataFile::Mode::ReadWrite);
        if (!f) return makeError(ErrorCode::Io, "不能写入数据文件 " + p.string());
        files_.emplace_back(p, std::move(*f));
        DataFile* file = &files_.back().second;
        if (!existed && onCreate)
            if (auto s = onCreate(*file); !s) return s.error();
        return file;
    }
    bool syncAll() {
        bool ok = true;
        for (auto& [path, file] : files_) ok = file.sync() && ok;
        return ok;
    }

  private:
    std::list<std::pair<fs::path, DataFile>> files_;
};

}  // namespace

Result<BookSections> OpenBook::indexSections(std::vector<DirectoryRecord> records) const {
    BookSections s;
    s.header = header_;
    s.header.setSaveDate(timestamp().substr(0, 10));
    s.header.setVersion(format::kCurrentVersion);
    if (!s.header.signatureAccepted())
        s.header.setSignature(std::string(format::kCurrentSignature));
    s.header.setFormatMarker(format::kCurrentFormatMarker);
    s.notice = notice_;
    // On disk, large-file mode marks its items with selector 1, the
    // very-large-file mode with 0; music with placement 1 in both.
    const std::uint8_t selector = large_.mode == DataMode::LargeFile ? 1 : 0;
    for (auto& r : records) {
        r.setPageSelector(selector);
        r.setLinkSelector(selector);
        r.setSummarySelector(selector);
        r.setAttachmentSelector(selector);
        r.setMusicSelectorByte(static_cast<std::uint8_t>(r.musicSelectorByte() / 10 * 10 + 1));
    }
    s.records = std::move(records);
    for (const auto& n : tree_.main().nodes()) {
        std::string title;
        for (char c : n.name)
            if (c != '\r' && c != '\n') title.push_back(c);
        // Leading blanks of a title do not survive an index save.
        title.erase(0, title.find_first_not_of(' '));
        s.tree.push_back({n.depth, std::move(title)});
    }
    s.settings = settings_;
    s.interfaceBlock = interface_;
    if (!annotationRecord_.empty()) s.annotationRecord = AreaSource(annotationRecord_);
    if (file_->isOpen()) {
        auto keep = [&](const Area& a, AreaSource& into) {
            if (a.present()) into.add(FileRange{file_.get(), a.start, a.length});
        };
        keep(layout_.headerPicture, s.headerPictureRecord);
        keep(layout_.picture, s.pictureRecord);
        keep(layout_.sideFolderImage, s.sideFolderImage);
        keep(layout_.externalFiles, s.externalFiles);
        keep(layout_.webTemplate, s.webTemplate);
        keep(layout_.bookSettings, s.bookSettings);
    }
    // What the session holds of the Book settings replaces the section.
    auto packed = packBookSettings(session_.folder());
    if (!packed) return packed.error();
    if (*packed) s.bookSettings = AreaSource(std::move(**packed));
    return s;
}

Status OpenBook::holdIndex(DataFile file) {
    holdFile(std::move(file));
    start_ = 0;
    bookLength_ = file_->size();
    auto header = readHeader(*file_, 0);
    if (!header) return header.error();
    header_ = *header;
    auto layout = locateLeadingAreas(header_, 0, bookLength_);
    if (!layout) return layout.error();
    layout_ = *layout;
    if (auto s = locateTrailingAreas(layout_, settings_, header_.version()); !s) return s;
    pagesInBookFile_ = false;
    refreshReader();
    return Ok{};
}

Status OpenBook::copyIndexIntoDataFolder() const {
    // One copy beside the data: in large-file mode under the Book's name,
    // in very-large-file mode one per month.
    std::string name = path_.filename().string();
    if (large_.mode == DataMode::VeryLargeFile)
        name = timestamp().substr(0, 4) + timestamp().substr(5, 2) + name;
    const fs::path copy = large_.folder / name;
    auto temporary = SaveTemporary::open(copy);
    if (!temporary) return temporary.error();
    if (!temporary->file.copyFrom(*file_, 0, file_->size(), 0)) {
        temporary->discard();
        return makeError(ErrorCode::Write, "cannot copy the index to " + copy.string());
    }
    return temporary->commit(copy);
}

Status OpenBook::saveIndex(Progress* progress) {
    if (auto busy = notSaving(); !busy) return busy;
    if (!large_.active()) return makeError(ErrorCode::State, "not a large-file Book");
    if (readingMode()) return makeError(ErrorCode::ReadingMode, "");
    if (dataError_) {
        tell(msg::kDataErrorSave);
        return shownError(ErrorCode::DataError, msg::kDataErrorSave);
    }
    if (progress) progress->setText("正在保存数据");
    auto claim = claimTarget(path_);
    if (!claim) return claim.error();

    // 1. Items still in the session files move into the data files, which
    // are flushed before any index points at them.
    OpenedFiles opened;
    ItemFiles files(path_, file_.get());
    const ItemLocator loc = locator();
    auto fromSession = [](std::uint8_t selector) { return selector == 1; };
    const std::size_t count = tree_.main().size();
    for (auto* t : {&tree_.main(), &tree_.bin()})
        for (std::size_t i = 0; i < t->size(); ++i) {
            DirectoryRecord& r = (*t)[i].record;
            if (large_.mode == DataMode::VeryLargeFile) {
                // Its own file, named by its group and id.
                if (r.dataFileGroup() == 0)
                    r.setDataFileGroup(
                        static_cast<std::uint8_t>(std::min<std::size_t>(count / 1000 + 1, 255)));
                if (!directoryDataFile(large_.folder, r)) r.setDirectoryId(newGuid());
            }
            const DirectoryRecord before = r;
            ItemTarget target([&](SessionFileKind kind) -> Result<DataFile*> {
                if (large_.mode == DataMode::LargeFile)
                    return opened.get(large_.files[static_cast<std::size_t>(kind)]);
                auto file = directoryDataFile(large_.folder, before);
                if (!file) return file.error();
                return opened.get(*file, [&](DataFile& f) -> Status {
                    if (!f.writeAt(0, directoryFileHead(before)))
                        return makeError(ErrorCode::Write, "cannot write " + file->string());
                    return Ok{};
                });
            });
            auto c = copyItems(r, loc, files, fromSession, target, everyKind);
            if (c) c = target.flush();
            if (!c) {
                r = before;
                if (c.error().code == ErrorCode::TooLarge) tell(msg::kTooLarge);
                return c.error().code == ErrorCode::TooLarge
                           ? c.error()
                           : makeError(ErrorCode::SaveFailed, "sbig 1: " + c.error().message);
            }
        }
    if (!opened.syncAll()) return makeError(ErrorCode::SaveFailed, "sbig 2: flush failed");

    // 2. The index, written beside the Book and renamed over it.
    std::vector<DirectoryRecord> records;
    records.reserve(count);
    for (const auto& n : tree_.main().nodes()) records.push_back(n.record);
    auto s = indexSections(std::move(records));
    if (!s) return makeError(ErrorCode::SaveFailed, "sbig 3: " + s.error().message);
    auto temporary = SaveTemporary::open(path_);
    if (!temporary) return temporary.error();
    if (auto w = writeBook(temporary->file, *s); !w) {
        temporary->discard();
        return makeError(ErrorCode::SaveFailed, "sbig 3: " + w.error().message);
    }
    if (auto c = commitClaimed(*temporary, path_, *claim); !c) return c;
    // The block as written: where the index's areas now lie.
    settings_ = s->settings;
    if (auto h = holdIndex(std::move(temporary->file)); !h)
        return makeError(ErrorCode::SaveFailed, "sbig 4: " + h.error().message);
    for (std::size_t i = 0; i < tree_.main().size(); ++i)
        tree_.main()[i].slot = static_cast<long>(i);
    state_ = ChangeState::Unchanged;
    bookmarksChanged_ = false;
    (void)copyIndexIntoDataFolder();
    return Ok{};
}

Result<CompactReport> OpenBook::compactData(const CompactThresholds& limits, Progress* progress) {
    if (large_.mode != DataMode::LargeFile) {
        const char* text = "大文件方式管理数据，才能进行整理!";
        tell(text);
        return shownError(ErrorCode::State, text);
    }
    if (readingMode()) return makeError(ErrorCode::ReadingMode, "");
    if (tree_.main().empty()) return makeError(ErrorCode::Empty, "");
    // 1. Everything saved: the data files hold every item.
    if (auto s = saveIndex(progress); !s) return s.error();
    if (progress) progress->setText("正在初始化数据");
    if (auto f = finishCompaction(path_, large_.folder); !f) return f.error();

    // 2. Which files have enough unused space.
    std::array<std::uint64_t, kSessionFileKinds> used{};
    auto countUsed = [&](const DirectoryRecord& r) {
        if (r.flen() > 0 && r.ft() > 0) used[0] += r.pageItemBytes();
        if (r.lks() > 0 && r.linkLength() > 0) used[1] += 4 + std::uint64_t{r.linkLength()};
        if (r.musicLength() > 0 && r.musicPosition() > 0) used[2] += r.musicLength();
        if (r.summaryLength() > 0 && r.summaryPosition() > 0)
            used[4] += 4 + std::uint64_t{r.summaryLength()};
        if (r.attachmentCount() > 0) used[3] += r.attachmentCount() * kAttachmentEntryBytes;
    };
    for (auto* t : {&tree_.main(), &tree_.bin()})
        for (std::size_t i = 0; i < t->size(); ++i) countUsed((*t)[i].record);
    CompactReport report;
    std::array<bool, kSessionFileKinds> compact{};
    const std::array<std::uint64_t, kSessionFileKinds> minimum = {
        limits.pages, limits.links, limits.music, limits.attachments, limits.summaries};
    std::uint64_t before = 0;
    for (std::size_t k = 0; k < kSessionFileKinds; ++k) {
        const std::uint64_t size = sizeOf(large_.files[k]);
        before += size;
        // Attachment data is counted whole by the copy: not estimated here.
        const std::uint64_t unused = k == 3 || size < used[k] ? size : size - used[k];
        compact[k] = size > 0 && unused >= minimum[k];
    }
    if (std::none_of(compact.begin(), compact.end(), [](bool b) { return b; })) return report;

    // 3. Live items into the work files, in tree order.
    OpenedFiles work;
    for (std::size_t k = 0; k < kSessionFileKinds; ++k) {
        std::error_code ec;
        fs::remove(large_.folder / workFileName(static_cast<SessionFileKind>(k)), ec);
    }
    ItemFiles files(path_, file_.get());
    const ItemLocator loc = locator();
    ItemTarget target(
        [&](SessionFileKind kind) { return work.get(large_.folder / workFileName(kind)); });
    auto inData = [](std::uint8_t selector) { return selector == 0; };
    auto chosen = [&](SessionFileKind kind) { return compact[static_cast<std::size_t>(kind)]; };
    std::vector<DirectoryRecord> mainRecords, binRecords;
    std::size_t done = 0;
    const std::size_t all = tree_.main().size() + tree_.bin().size();
    if (progress) progress->setRange(all);
    for (auto [t, out] : {std::pair{&tree_.main(), &mainRecords}, {&tree_.bin(), &binRecords}})
        for (std::size_t i = 0; i < t->size(); ++i) {
            DirectoryRecord r = (*t)[i].record;
            if (auto c = copyItems(r, loc, files, inData, target, chosen); !c) {
                (void)finishCompaction(path_, large_.folder);
                if (c.error().code == ErrorCode::TooLarge) tell(msg::kTooLarge);
                return c.error();
            }
            out->push_back(r);
            if (progress) {
                progress->setText("正在整理数据文件" + std::to_string(++done));
                progress->step();
                if (progress->cancelled()) {
                    (void)finishCompaction(path_, large_.folder);
                    return makeError(ErrorCode::Cancelled);
                }
            }
        }
    if (!target.flush() || !work.syncAll()) {
        (void)finishCompaction(path_, large_.folder);
        return makeError(ErrorCode::Write, "cannot flush the work files");
    }

    // 4. The index pointing into them; its rename is the commit.
    if (progress) progress->setText("正在删除临时文件...");
    auto s = indexSections(mainRecords);
    if (!s) {
        (void)finishCompaction(path_, large_.folder);
        return s.error();
    }
    const fs::path written = large_.folder / kCompactedIndex;
    {
        std::error_code ec;
        fs::remove(written, ec);
        auto out = DataFile::open(written, DataFile::Mode::ReadWrite);
        if (!out) return makeError(ErrorCode::Write, "cannot write " + written.string());
        if (auto w = writeBook(*out, *s); !w || !out->sync()) {
            (void)finishCompaction(path_, large_.folder);
            return makeError(ErrorCode::Write, "cannot write " + written.string());
        }
        fs::rename(written, large_.folder / kCommittedIndex, ec);
        if (ec) {
            (void)finishCompaction(path_, large_.folder);
            return makeError(ErrorCode::Write, "cannot commit the compaction");
        }
        (void)syncFolder(large_.folder);
    }
    // 5. The switch: work files over the data files, the index over the
    // Book; the old data files go with the renames.
    if (auto f = finishCompaction(path_, large_.folder); !f) return f.error();
    auto held = DataFile::open(path_, DataFile::Mode::Read);
    if (!held || !held->tryLockExclusive())
        return makeError(ErrorCode::Io, "cannot hold " + path_.string());
    for (std::size_t i = 0; i < mainRecords.size(); ++i) tree_.main()[i].record = mainRecords[i];
    for (std::size_t i = 0; i < binRecords.size(); ++i) tree_.bin()[i].record = binRecords[i];
    if (auto h = holdIndex(std::move(*held)); !h) return h.error();
    state_ = ChangeState::Unchanged;
    (void)copyIndexIntoDataFolder();
    std::uint64_t after = 0;
    for (const auto& f : large_.files) after += sizeOf(f);
    report.compacted = true;
    report.freedBytes = before > after ? before - after : 0;
    tell("大约整理出空间：" + std::to_string(report.freedBytes >> 20) + "M");
    return report;
}

bool OpenBook::largeWithinLimit(std::uint64_t more) const {
    // Positions are 32-bit per data file: each file stays under the limit
    // with what the session adds to it.
    for (std::size_t k = 0; k < kSessionFileKinds; ++k) {
        const std::uint64_t n =
            sizeOf(large_.files[k]) +
            (session_.folder().empty() ? 0
                                       : sizeOf(session_.file(static_cast<SessionFileKind>(k))));
        if (n > kMaxBookData || more > kMaxBookData - n) return false;
    }
    return true;
}

}  // namespace qz::store
