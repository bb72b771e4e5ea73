#include "format/area_source.h"

#include <algorithm>

#include "format/data_file.h"

namespace qz::store {

bool writeArea(DataFile& out, std::uint64_t& at, const AreaSource& area) {
    for (const auto& part : area.parts()) {
        if (const auto* bytes = std::get_if<ByteVector>(&part)) {
            if (!out.writeAt(at, *bytes)) return false;
            at += bytes->size();
            continue;
        }
        const FileRange& r = std::get<FileRange>(part);
        if (!out.copyFrom(*r.file, r.offset, r.length, at)) return false;
        at += r.length;
    }
    return true;
}

}  // namespace qz::store
