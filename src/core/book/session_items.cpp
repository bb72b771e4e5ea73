/*
 * Reads back an item stored in a session file by opening its file for reading and decoding its
 * record past the 32-bit prefix.
 */
#include "book/session_items.h"

#include "format/content_record.h"
#include "format/data_file.h"

namespace qz::store {

Result<std::vector<std::uint8_t>> readPrefixedItem(const ItemLocation& where) {
    auto file = DataFile::open(*where.file, DataFile::Mode::Read);
    if (!file) return makeError(ErrorCode::Missing, "数据文件已被删除！");
    std::vector<std::uint8_t> out;
    RecordSource src(*file);
    // The record starts 4 bytes past the item's position, after the zero; the decoded pieces are
    // appended to out in order.
    auto r = decodeAnyTo(src, where.offset + 4, where.length, [&](std::span<const std::uint8_t> p) {
        out.insert(out.end(), p.begin(), p.end());
        return true;
    });
    if (!r) return r.error();
    return out;
}

}  // namespace qz::store
