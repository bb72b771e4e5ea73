#include "book/session_items.h"

#include <limits>

#include "format/content_record.h"
#include "format/data_file.h"

namespace qz::store {

Result<StoredItem> appendSessionItem(const std::filesystem::path& sessionFile,
                                     std::span<const std::uint8_t> content) {
    auto file = DataFile::open(sessionFile, DataFile::Mode::ReadWrite);
    if (!file) return makeError(ErrorCode::Append, "保存数据出错32！");
    std::vector<std::uint8_t> item(4, 0);
    std::vector<std::uint8_t> rec = encodeRecord(content);
    item.insert(item.end(), rec.begin(), rec.end());
    std::uint64_t at = file->size();
    if (at + item.size() > std::numeric_limits<std::uint32_t>::max())
        return makeError(ErrorCode::TooLarge, "the session file is full");
    if (!file->writeAt(at, item)) {
        file->truncate(at);
        return makeError(ErrorCode::Append, "保存数据出错32！");
    }
    return StoredItem{static_cast<std::uint32_t>(at + 1), static_cast<std::uint32_t>(rec.size())};
}

Result<std::vector<std::uint8_t>> readPrefixedItem(const ItemLocation& where) {
    auto file = DataFile::open(*where.file, DataFile::Mode::Read);
    if (!file) return makeError(ErrorCode::Missing, "数据文件已被删除！");
    std::vector<std::uint8_t> out;
    RecordSource src(*file);
    auto r = decodeAnyTo(src, where.offset + 4, where.length, [&](std::span<const std::uint8_t> p) {
        out.insert(out.end(), p.begin(), p.end());
        return true;
    });
    if (!r) return r.error();
    return out;
}

}  // namespace qz::store
