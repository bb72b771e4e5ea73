#include "format/area_source.h"

#include <algorithm>

#include "common/progress.h"
#include "format/data_file.h"

namespace qz::store {

bool writeArea(DataFile& out, std::uint64_t& at, const AreaSource& area, Progress* progress) {
    // Long ranges go in slices, so that progress moves and a cancel is
    // heard within a fraction of a second.
    constexpr std::uint64_t kSlice = 16u << 20;
    constexpr std::uint64_t kWritebackFrom = 1u << 20;
    for (const auto& part : area.parts()) {
        if (progress && progress->cancelled()) return false;
        if (const auto* bytes = std::get_if<ByteVector>(&part)) {
            if (!out.writeAt(at, *bytes)) return false;
            at += bytes->size();
            if (progress) progress->step(bytes->size());
            continue;
        }
        const FileRange& r = std::get<FileRange>(part);
        for (std::uint64_t done = 0; done < r.length;) {
            const std::uint64_t n = std::min(kSlice, r.length - done);
            if (!out.copyFrom(*r.file, r.offset + done, n, at)) return false;
            // A long copy goes to the disk while it is made: the flush at the
            // end of a save then waits for the last slice, not the whole Book.
            if (n >= kWritebackFrom) out.startWriteback(at, n);
            at += n;
            done += n;
            if (progress) {
                progress->step(n);
                if (progress->cancelled()) return false;
            }
        }
    }
    return true;
}

}  // namespace qz::store
