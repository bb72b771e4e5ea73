/*
 * Keeps a Directory's Attachments in the open Book. list() reads a Directory's entries from its
 * attachment index, and store() appends one file's data item to the session attachment file.
 * writefjhead() then writes the whole entry list as a new index there and points the Directory's
 * record at it. Import, storeAgain, rename and remove check editable(), read the current list,
 * change it in memory and hand it to writefjhead; clear hands it an empty list. Before the index
 * is written, writefjhead moves any entry data still lying outside the session file into it.
 * Selector 1 is what this code gives data and indexes that it places in the session attachment
 * file.
 */
#include "book/attachments.h"

#include <algorithm>

#include "book/session_files.h"
#include "common/confined_path.h"
#include "format/change_state.h"
#include "format/content_record_file.h"
#include "format/data_file.h"
#include "text/atomic_file.h"
#include "text/gbk_codec.h"
#include "tree/names.h"

namespace qz::store {

namespace fs = std::filesystem;
using format::kAttachmentEntryBytes;
using format::kAttachmentHeaderBytes;

namespace {

constexpr std::uint64_t kMB = 1024 * 1024;
// Files larger than this are counted in the message when refused.
constexpr std::uint64_t kCountedAbove = 6'291'455;
constexpr std::size_t kMaxNameBytes = 56;

// Only the converted text is used; anything else the converter reports is dropped.
std::string gbk(std::string_view utf8) {
    return text::utf8ToGbk(utf8).text;
}

}  // namespace

// Any data mode other than LargeFile and VeryLargeFile gets the normal limits: 6 MiB per file, and
// 7 MiB and 30 entries per Directory.
AttachmentLimits attachmentLimits(DataMode mode) {
    switch (mode) {
        case DataMode::LargeFile:
            return {50 * kMB, 300 * kMB, 100, 50};
        case DataMode::VeryLargeFile:
            return {100 * kMB, 500 * kMB, 200, 100};
        default:
            return {6 * kMB, 7 * kMB, 30, 6};
    }
}

// Lengths are counted in bytes of the GBK string. A longer name keeps its first 52 bytes through
// zlmldata, then "~" and its full byte length, then everything from its last dot. For example, a
// 70-byte name ending in .docx becomes zlmldata(first 52 bytes) + "~70" + ".docx". A name without
// a dot gets no extension.
AttachmentName attachmentName(std::string_view name) {
    if (name.size() <= kMaxNameBytes) return {std::string(name), false};
    const auto dot = name.rfind('.');
    const std::string_view extension =
        dot == std::string_view::npos ? std::string_view() : name.substr(dot);
    return {tree::zlmldata(name.substr(0, 52)) + "~" + std::to_string(name.size()) +
                std::string(extension),
            true};
}

// Refuses any change while the Book is in reading mode. The index is checked against the main
// tree's size, whereas list and extract look it up through node().
Status Attachments::editable(std::size_t index) const {
    if (book_.readingMode()) return makeError(ErrorCode::ReadingMode);
    if (index >= book_.tree().main().size())
        return makeError(ErrorCode::Index, "no such Directory");
    return Ok{};
}

Result<std::vector<AttachmentEntry>> Attachments::list(std::size_t index) const {
    const auto* node = book_.tree().node(index);
    if (!node) return makeError(ErrorCode::Index, "no such Directory");
    const auto& r = node->record;
    const std::uint64_t count = r.attachmentCount();
    // Nothing is read when the record counts no entries.
    if (count == 0) return std::vector<AttachmentEntry>{};
    // Step 1 means the index bytes could not be read; step 2 means an entry reports itself broken.
    auto failed = [&](int step) {
        return makeError(ErrorCode::Damaged, "第" + std::to_string(index) + "附件索引出错" +
                                                 std::to_string(step) + ",附件数：" +
                                                 std::to_string(count));
    };
    // All entries are read in one go from the record's index position. Every read in this file
    // passes the stored position plus one.
    auto bytes = book_.readItemBytes(ItemKind::AttachmentIndex, r.attachmentSelector(),
                                     std::uint64_t{r.attachmentIndexPosition()} + 1,
                                     count * kAttachmentEntryBytes, &r);
    if (!bytes) return failed(1);
    std::vector<AttachmentEntry> out;
    out.reserve(static_cast<std::size_t>(count));
    for (std::uint64_t a = 0; a < count; ++a) {
        const std::span<const std::uint8_t> all(*bytes);
        AttachmentEntry e{all.subspan(static_cast<std::size_t>(a * kAttachmentEntryBytes),
                                      kAttachmentEntryBytes)};
        // A Directory's Attachments lie where its index lies.
        e.setSelector(r.attachmentSelector());
        // The selector is set before broken() is checked, and a single broken entry fails the
        // whole list.
        if (e.broken()) return failed(2);
        out.push_back(e);
    }
    return out;
}

Status Attachments::store(std::size_t index, AttachmentEntry& entry, const fs::path& file) {
    // The stored name comes from the file's own name, converted to GBK.
    const std::string original = gbk(file.filename().string());
    const auto name = attachmentName(original);
    if (name.shortened)
        prompter_.message("附件：" + text::gbkToUtf8Lossy(original) + "\n" +
                          "文件名太长，只能取前56个字节，即28个汉字！");
    std::error_code ec;
    const std::uint64_t size = fs::file_size(file, ec);
    if (ec) return makeError(ErrorCode::Io, "cannot read " + file.string());
    // The room check counts the header as well as the file's size on disk.
    if (auto room =
            book_.checkSizeLimit(size + kAttachmentHeaderBytes, &book_.tree().main()[index].record);
        !room)
        return room;

    auto data = book_.appender().begin(SessionFileKind::Attachments);
    if (!data) return makeError(ErrorCode::Append, "fj 102");
    const std::uint64_t at = data->start();
    // Positions are kept in 32 bits, so data may not start past 4,294,967,295.
    if (at > 0xFFFF'FFFFu) return makeError(ErrorCode::TooLarge, "fj 103");
    const auto position = static_cast<std::uint32_t>(at);
    // The order matters. A header with stored length 0 is appended first, and Compressionfile1
    // then writes the file's record after it through the transaction's path. Only then is the
    // header rewritten in place with the real length and the transaction committed.
    if (!data->write(attachmentHeader(position, 0))) return makeError(ErrorCode::Append, "fj 104");
    auto record = Compressionfile1(file, data->path());
    if (!record) return record.error();
    // A record of length 0, or one too long for 32 bits, is refused before the header is
    // rewritten.
    if (record->storedLength == 0 || record->storedLength > 0xFFFF'FFFFu)
        return makeError(ErrorCode::Append, "fj 105");
    const auto stored = static_cast<std::uint32_t>(record->storedLength);
    if (!data->file().writeAt(at, attachmentHeader(position, stored)))
        return makeError(ErrorCode::Append, "fj 106");
    data->commit();
    entry.setName(name.name);
    // The shown size comes from the file on disk, while the stored length comes from the record.
    entry.setShownKb(attachmentKb(size));
    entry.setPosition(position);
    entry.setStoredLength(stored);
    entry.setSelector(1);
    return Ok{};
}

Status Attachments::intoSession(const DirectoryRecord& owner, std::vector<AttachmentEntry>& entries,
                                AppendTransaction& data) {
    // Offsets are counted from data.end(), which is taken once at the start; each moved entry
    // follows the one before it.
    std::uint64_t at = data.end();
    constexpr std::uint64_t kPiece = 1 << 20;
    for (auto& e : entries) {
        // Entries already in the session file stay where they are.
        if (e.selector() == 1) continue;
        const std::uint64_t length = kAttachmentHeaderBytes + std::uint64_t{e.storedLength()};
        if (at + length > 0xFFFF'FFFFu) return makeError(ErrorCode::TooLarge, "fj 108");
        // Header and record are copied in pieces of at most 1 MiB. For example, 2,500,000 bytes go
        // as 1,048,576, then 1,048,576, then 402,848.
        for (std::uint64_t done = 0; done < length;) {
            const std::uint64_t n = std::min(kPiece, length - done);
            auto piece = book_.readItemBytes(ItemKind::AttachmentData, e.selector(),
                                             std::uint64_t{e.position()} + 1 + done, n, &owner);
            if (!piece) return piece.error();
            if (!data.file().writeAt(at + done, *piece))
                return makeError(ErrorCode::Append, "fj 109");
            done += n;
        }
        // The entry is repointed only after all its pieces were written, so a failure leaves it
        // naming its old place.
        e.setPosition(static_cast<std::uint32_t>(at));
        e.setSelector(1);
        at += length;
    }
    return Ok{};
}

// The entries are taken by value, so the caller's list keeps the old positions and selectors that
// intoSession changes here.
Status Attachments::writefjhead(std::size_t index, std::vector<AttachmentEntry> entries) {
    auto& r = book_.tree().main()[index].record;
    // Attachments still in the Book file (or a volume) come along into the
    // session file, where the new index points.
    auto data = book_.appender().begin(SessionFileKind::Attachments);
    if (!data) return makeError(ErrorCode::Append, "fj 107");
    if (auto moved = intoSession(r, entries, *data); !moved) return moved;
    // An empty list writes no index: the record keeps its old position and selector, and only its
    // count drops to 0.
    if (!entries.empty()) {
        const std::uint64_t at = data->end();
        if (at > 0xFFFF'FFFFu) return makeError(ErrorCode::TooLarge, "fj 111");
        std::vector<std::uint8_t> bytes;
        bytes.reserve(entries.size() * kAttachmentEntryBytes);
        for (const auto& e : entries) bytes.insert(bytes.end(), e.bytes().begin(), e.bytes().end());
        if (!data->write(bytes)) return makeError(ErrorCode::Append, "fj 111");
        // Only now does the Directory point at the new index.
        r.setAttachmentIndexPosition(static_cast<std::uint32_t>(at));
        r.setAttachmentSelector(1);
    }
    data->commit();
    // The count is set only after the commit, alongside the new index position.
    r.setAttachmentCount(static_cast<std::uint32_t>(entries.size()));
    book_.tree().dataChanged(index);
    book_.state() = savemarkzt(book_.state());
    return Ok{};
}

Result<AttachmentImport> Attachments::import(std::size_t index, std::vector<fs::path> files) {
    if (book_.tree().main().size() == 0) {
        prompter_.message("请先添加目录再导入附件!");
        return shownError(ErrorCode::State, "请先添加目录再导入附件!");
    }
    if (auto ok = editable(index); !ok) return ok.error();
    auto entries = list(index);
    if (!entries) return entries.error();
    const auto limits = attachmentLimits(book_.header().dataMode());
    // Sorting makes the files be tried, and listed in notStored, in path order.
    std::sort(files.begin(), files.end());
    std::uint64_t total = 0;
    // The running total starts from the stored lengths already held. It then grows by each file's
    // size on disk, including files that are later refused.
    for (const auto& e : *entries) total += e.storedLength();
    AttachmentImport report;
    Status failed = Ok{};
    for (std::size_t n = 0; n < files.size(); ++n) {
        const auto& file = files[n];
        std::error_code ec;
        const std::uint64_t size = fs::file_size(file, ec);
        if (ec) {
            report.notStored.push_back(file);
            continue;
        }
        total += size;
        // Both limits must be passed. For example, in a normal-mode Book with 31 entries and more
        // than 7 MiB counted, this file and every file after it go to notStored.
        if (total > limits.perDirectoryBytes && entries->size() > limits.perDirectoryCount) {
            report.stoppedAtLimit = true;
            report.notStored.insert(report.notStored.end(), files.begin() + n, files.end());
            break;
        }
        // Empty files, and files of perFile bytes or more, are not stored.
        if (size > 0 && size < limits.perFile) {
            AttachmentEntry entry;
            // A failed store stops the loop. The files stored before it are still written to the
            // index below, and the error is returned afterwards.
            if (auto s = store(index, entry, file); !s) {
                failed = s;
                break;
            }
            entries->push_back(entry);
            ++report.stored;
        } else {
            // kCountedAbove is 6 MiB less one byte in every mode. So in a normal-mode Book, a file
            // of exactly 6,291,456 bytes is refused and counted, while an empty file is refused
            // without being counted.
            if (size > kCountedAbove) ++report.tooLarge;
            report.notStored.push_back(file);
        }
    }
    if (report.tooLarge > 0)
        prompter_.message("有" + std::to_string(report.tooLarge) + "个是大于" +
                          std::to_string(limits.perFileMb) + "M的文件不能导入!");
    if (report.stoppedAtLimit) prompter_.message("当前目录的附件已满，其余文件没有导入!");
    // What was stored before a failure is kept.
    if (report.stored > 0)
        if (auto w = writefjhead(index, *entries); !w) return w.error();
    // The store failure is returned only once the stored files are in the index; if writefjhead
    // fails, its error is returned instead.
    if (!failed) return failed.error();
    return report;
}

Status Attachments::storeAgain(std::size_t index, std::size_t position, const fs::path& file) {
    if (auto ok = editable(index); !ok) return ok;
    auto entries = list(index);
    if (!entries) return entries.error();
    if (position >= entries->size()) return makeError(ErrorCode::Index, "no such Attachment");
    AttachmentEntry entry = (*entries)[position];
    const std::string name = entry.name();
    // store gives the entry a fresh position, sizes and selector for the edited file.
    if (auto s = store(index, entry, file); !s) return s;
    entry.setName(name);  // the name it has in the list, not the opened copy's
    (*entries)[position] = entry;
    return writefjhead(index, *entries);
}

Status Attachments::extract(std::size_t index, const AttachmentEntry& entry,
                            const fs::path& target) const {
    const auto* node = book_.tree().node(index);
    if (!node) return makeError(ErrorCode::Index, "no such Directory");
    const DirectoryRecord& owner = node->record;
    auto header =
        book_.readItemBytes(ItemKind::AttachmentData, entry.selector(),
                            std::uint64_t{entry.position()} + 1, kAttachmentHeaderBytes, &owner);
    // An unreadable or invalid header stops the work before the target is touched, and the message
    // points the user to the backup file.
    if (!header || !validAttachmentHeader(*header)) {
        prompter_.message("附件数据出错，请打开备份文件使用!");
        return shownError(ErrorCode::Damaged, "附件数据出错，请打开备份文件使用!");
    }
    auto written =
        text::writeStreamAtomically(target, [&](const text::ChunkWriter& write) -> Status {
            // copyRecord is given the item's position, the header size and the stored length, and
            // it feeds its chunks to the atomic writer.
            auto r = book_.copyRecord(ItemKind::AttachmentData, entry.selector(),
                                      std::uint64_t{entry.position()} + 1, kAttachmentHeaderBytes,
                                      entry.storedLength(), write, &owner);
            if (!r) return r.error();
            return Ok{};
        });
    // Any failure here, including one inside copyRecord, is shown as the attachment possibly being
    // open, but the error keeps its own code.
    if (!written) {
        prompter_.message("打开文件出现异常，可能该附件已经打开!");
        return shownError(written.error().code, "打开文件出现异常，可能该附件已经打开!");
    }
    return Ok{};
}

fs::path Attachments::openedPath(const AttachmentEntry& entry, const fs::path& folder) {
    // The GBK name is converted to UTF-8 lossily and passed through confinedFileName before it is
    // joined to folder.
    return folder / fs::path(confinedFileName(text::gbkToUtf8Lossy(entry.name())));
}

Status Attachments::rename(std::size_t index, std::size_t position, std::string_view stem,
                           std::string_view extension) {
    if (auto ok = editable(index); !ok) return ok;
    // An empty stem is refused, but an empty extension is allowed.
    if (stem.empty()) {
        prompter_.message("文件名不能为空!");
        return shownError(ErrorCode::Name, "文件名不能为空!");
    }
    auto entries = list(index);
    if (!entries) return entries.error();
    if (position >= entries->size()) return makeError(ErrorCode::Index, "no such Attachment");
    const std::string full = std::string(stem) + std::string(extension);
    const auto name = attachmentName(full);
    if (name.shortened)
        prompter_.message("文件名：" + text::gbkToUtf8Lossy(full) + "\n" +
                          "文件名太长，只能取前56个字节，即28个汉字！");
    (*entries)[position].setName(name.name);
    return writefjhead(index, *entries);
}

Status Attachments::remove(std::size_t index, std::size_t position) {
    if (auto ok = editable(index); !ok) return ok;
    auto entries = list(index);
    if (!entries) return entries.error();
    if (position >= entries->size()) return makeError(ErrorCode::Index, "no such Attachment");
    // The data item stays in its file; only the rewritten index leaves it out.
    entries->erase(entries->begin() + static_cast<std::ptrdiff_t>(position));
    return writefjhead(index, *entries);
}

Status Attachments::clear(std::size_t index) {
    if (auto ok = editable(index); !ok) return ok;
    // No list is read here, so a Directory whose index cannot be read can still be cleared.
    return writefjhead(index, {});
}

}  // namespace qz::store
