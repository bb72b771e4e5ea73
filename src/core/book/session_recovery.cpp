/*
 * Rebuilds a Book from a dead session's index backup and the Book file that session last saved.
 * readIndexBackup validates the backup. The "filebak" list, kept by recordSessionOfBook and
 * searched by bookOfSession, leads from a session name to its Book. recoverFromSession checks that
 * Book against the backup, writes a patched copy into a SaveTemporary, verifies it and commits it
 * under the name recoveredName picks.
 */
#include "book/session_recovery.h"

#include <string>

#include "book/book_backup.h"
#include "book/save_temporary.h"
#include "format/book_file.h"
#include "format/book_format.h"
#include "format/book_layout.h"
#include "format/data_file.h"
#include "text/line_list.h"

namespace qz::store {

namespace fs = std::filesystem;

namespace {

// Joins a Book's path to its session name in each "filebak" line: PATH,,,,SESSION.
constexpr const char* kSeparator = ",,,,";

fs::path fileBakList(const fs::path& workRoot) {
    return workRoot / "filebak";
}

Error failed(std::string text) {
    return makeError(ErrorCode::Refused, "不能恢复：" + std::move(text));
}

}  // namespace

Result<IndexBackup> readIndexBackup(const fs::path& file) {
    auto in = DataFile::open(file, DataFile::Mode::Read);
    if (!in) return failed("没有找到索引备份 " + file.string());
    auto header = readHeader(*in, 0);
    if (!header || !header->headerChecksumValid()) return failed("索引备份的文件头已损坏");
    const std::int64_t count = header->directoryCount();
    const std::int64_t size = header->recordSize();
    // These bounds also keep count * size within 64 bits, since it is at most 10,000,000 x 4096.
    if (count <= 0 || size <= 0 || size > 4096 || count > 10000000)
        return failed("索引备份的目录数不对");
    const std::uint64_t recordBytes = static_cast<std::uint64_t>(count * size);
    const std::uint64_t treeBytes = header->treeRecordLength();
    // Example: with count 3, size 200 and a 50-byte tree, the file must be kHeaderBytes + 1200 +
    // 50 + 1200 bytes long.
    if (in->size() != format::kHeaderBytes + 2 * recordBytes + treeBytes)
        return failed("索引备份的长度不对");
    IndexBackup b{*header, std::vector<std::uint8_t>(recordBytes),
                  std::vector<std::uint8_t>(treeBytes)};
    std::vector<std::uint8_t> again(recordBytes);
    if (!in->readAt(format::kHeaderBytes, b.records) ||
        !in->readAt(format::kHeaderBytes + recordBytes, b.tree) ||
        !in->readAt(format::kHeaderBytes + recordBytes + treeBytes, again))
        return failed("索引备份读不出来");
    if (again != b.records) return failed("索引备份的两份目录数据不一样");
    return b;
}

void recordSessionOfBook(const fs::path& workRoot, const fs::path& book, std::string_view session) {
    auto list = text::LineList::load(fileBakList(workRoot));
    if (!list) return;
    const std::string key = book.string() + kSeparator;
    text::LineList kept;
    // Drops this Book's earlier line, so each Book keeps one line, naming the session that saved
    // it last.
    for (const auto& line : list->lines())
        if (line.rfind(key, 0) != 0) kept.append(line);
    kept.append(key + std::string(session));
    (void)kept.save(fileBakList(workRoot));
}

std::optional<fs::path> bookOfSession(const fs::path& workRoot, std::string_view session) {
    auto list = text::LineList::load(fileBakList(workRoot));
    if (!list) return std::nullopt;
    // The tail includes the separator, so "14542" does not match a line ending ",,,,3914542";
    // "/d/a.qzd,,,,3914542" with session "3914542" gives "/d/a.qzd".
    const std::string tail = kSeparator + std::string(session);
    for (const auto& line : list->lines())
        if (line.size() > tail.size() && line.ends_with(tail))
            return fs::path(line.substr(0, line.size() - tail.size()));
    return std::nullopt;
}

fs::path recoveredName(const fs::path& book) {
    std::error_code ec;
    for (int k = 1;; ++k) {
        fs::path p = book.parent_path() /
                     (book.stem().string() + "恢复" + (k > 1 ? std::to_string(k) : "") + ".qzd");
        // symlink_status counts a dangling link as taken; k counts on until a free name turns up.
        if (!fs::exists(fs::symlink_status(p, ec))) return p;
    }
}

Result<fs::path> recoverFromSession(const fs::path& chosen, const BookContext& context) {
    // The Page file's stem is the session name, and the backup lies beside it under the name
    // SessionFiles::indexBackup gives.
    const std::string session = chosen.stem().string();
    auto index = readIndexBackup(chosen.parent_path() / ("bf" + session + ".tmp"));
    if (!index) return index.error();
    auto book = bookOfSession(context.workRoot, session);
    if (!book) return failed("找不到该临时数据所属的文书");
    auto in = DataFile::open(*book, DataFile::Mode::Read);
    if (!in) return failed("文书 " + book->string() + " 不在了");
    // The Book file must be the one the index backup describes: its areas
    // lie where the backup's header puts them, and a header of its own
    // that can still be read gives the same figures.
    const std::uint64_t length = in->size();
    auto layout = locateLeadingAreas(index->header, 0, length);
    if (!layout) return failed("文书文件与索引备份不一致");
    // A header that fails its checksum is not compared, because that damage is what recovery
    // repairs.
    if (auto own = readHeader(*in, 0); own && own->headerChecksumValid()) {
        const BookHeader& a = *own;
        const BookHeader& b = index->header;
        if (a.directoryCount() != b.directoryCount() || a.recordSize() != b.recordSize() ||
            a.treeRecordLength() != b.treeRecordLength() || a.noticeLength() != b.noticeLength() ||
            a.pageAreaLength() != b.pageAreaLength() || a.linkAreaLength() != b.linkAreaLength())
            return failed("文书文件已经是另一次保存的，与索引备份不一致");
    }

    const fs::path target = recoveredName(*book);
    auto temporary = SaveTemporary::open(target);
    if (!temporary) return temporary.error();
    // Every failure after the temporary opens goes through drop, which discards the partial file.
    auto drop = [&](Error e) -> Error {
        temporary->discard();
        return e;
    };
    // The Book is copied whole first, and then the backup's records and tree overwrite their
    // areas, so every item stays where it was.
    DataFile& out = temporary->file;
    BookHeader header = index->header;
    // The trailing copy as a save leaves it; the checksum, last, goes into
    // the leading header only.
    if (!out.copyFrom(*in, 0, length, 0) || !out.writeAt(layout->records.start, index->records) ||
        !out.writeAt(layout->tree.start, index->tree) || !out.writeAt(0, header.bytes()) ||
        (layout->trailingHeader.present() &&
         !out.writeAt(layout->trailingHeader.start, header.bytes())))
        return drop(makeError(ErrorCode::Write, "cannot write " + temporary->path.string()));
    header.setBookChecksum(computeBookChecksum(out, 0, length));
    if (!out.writeAt(0, header.bytes()))
        return drop(makeError(ErrorCode::Write, "cannot write " + temporary->path.string()));
    // Sealed before verification, so verifyBookFile reads the flushed file by its path.
    if (!temporary->seal(target, false))
        return drop(makeError(ErrorCode::Write, "cannot flush " + temporary->path.string()));
    // Offered only once it reads whole.
    if (auto v = verifyBookFile(temporary->path, context); !v)
        return drop(failed("恢复出的文书读不完整：" + v.error().message));
    std::error_code ec;
    // The name was free when chosen; a file made there since is never written over.
    if (fs::exists(fs::symlink_status(target, ec)))
        return drop(makeError(ErrorCode::Refused, target.string() + " exists"));
    if (auto c = temporary->commit(target); !c) return c.error();
    return target;
}

}  // namespace qz::store
