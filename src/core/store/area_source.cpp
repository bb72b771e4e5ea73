/*
 * Writes an AreaSource's parts in order into a DataFile and moves the caller's position past each
 * one. Bytes held in memory go in a single write. File ranges are read and written through one
 * reused buffer, and the first failed read or write stops the copy.
 */
#include "store/area_source.h"

#include <algorithm>

#include "store/data_file.h"

namespace qz::store {

bool writeArea(DataFile& out, std::uint64_t& at, const AreaSource& area) {
    // Large blocks: the copy runs at the speed of the disk, not of calls.
    constexpr std::size_t kBlock = 1 << 20;
    std::vector<std::uint8_t> buffer;
    for (const auto& part : area.parts()) {
        if (const auto* bytes = std::get_if<ByteVector>(&part)) {
            if (!out.writeAt(at, *bytes)) return false;
            at += bytes->size();
            continue;
        }
        const FileRange& r = std::get<FileRange>(part);
        // The buffer is sized to the smaller of 1 MiB and the range, so a 2.5 MiB range is copied
        // as chunks of 1, 1 and 0.5 MiB.
        buffer.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, r.length)));
        for (std::uint64_t done = 0; done < r.length;) {
            std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), r.length - done));
            std::span<std::uint8_t> chunk(buffer.data(), n);
            if (!r.file->readAt(r.offset + done, chunk) || !out.writeAt(at, chunk)) return false;
            at += n;
            done += n;
        }
    }
    return true;
}

}  // namespace qz::store
