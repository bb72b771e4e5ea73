/*
 * Gives the stored size of a Directory record for a Book's format version and widens older records
 * to the current layout. Every threshold is tested with versionLess, so each rule covers all
 * versions below it and older records get every later default together.
 */
#include "format/directory_record.h"

#include <algorithm>

#include "text/version.h"

namespace qz::store {

using text::versionLess;

// Examples: "4.9" gives 20, "5.5" gives 56, "7.0" gives 96; from "7.3.1" on the header's size is
// used, and 0 when it is not positive or exceeds kRecordBytes.
std::size_t storedRecordSize(std::string_view v, std::int32_t headerRecordSize) {
    if (versionLess(v, "5.0")) return 20;
    if (versionLess(v, "5.9.0")) return 56;
    if (versionLess(v, "7.3.1")) return 96;
    if (headerRecordSize <= 0 || headerRecordSize > static_cast<std::int32_t>(format::kRecordBytes))
        return 0;
    return static_cast<std::size_t>(headerRecordSize);
}

DirectoryRecord DirectoryRecord::fromStored(std::span<const std::uint8_t> stored,
                                            std::string_view v) {
    // The thresholds add up: a "5.0.0" record has bytes 40, 41, 65, 66, 69, 70, 78 and 80 to 87
    // cleared and the PDF defaults set, but keeps bytes 8 and 14.
    DirectoryRecord r(stored);
    auto& b = r.bytes_;
    if (versionLess(v, "5.0")) {
        if (versionLess(v, "1.5")) r.setLinkLength(0);
        if (versionLess(v, "4.8")) r.setIstxt(0);
    }
    if (versionLess(v, "5.0.6")) b[40] = 0;
    if (versionLess(v, "5.1.5")) b[41] = 0;
    if (versionLess(v, "5.9.6")) b[65] = b[66] = 0;
    if (versionLess(v, "6.4.3")) b[69] = 0;
    if (versionLess(v, "6.8.3")) b[70] = 0;
    if (versionLess(v, "7.0.2")) b[78] = 0;
    if (versionLess(v, "7.2.1")) {
        r.setI32(80, 0);
        r.setI32(84, 0);
    }
    if (versionLess(v, "8.9.52")) {
        b[247] = 1;
        b[248] = 1;
        b[249] = 0;
        b[250] = 2;
        b[251] = 0;
        b[252] = 0;
        b[273] = 0;
    }
    // Runs for every version, current Books included.
    r.clearScratch();
    return r;
}

bool DirectoryRecord::hasVersionDefaults(std::string_view v) {
    // The newest default above applies below "8.9.52".
    return versionLess(v, "8.9.52");
}

}  // namespace qz::store
