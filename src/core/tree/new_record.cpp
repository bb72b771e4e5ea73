/*
 * Fills a fresh Directory record in two steps: initree1data sets display and behaviour defaults
 * from the settings, initree2data its identity, times, key bytes and data-file group.
 */
#include "tree/new_record.h"

#include <cmath>

#include "format/content_kind.h"

namespace qz::tree {

void initree1data(store::DirectoryRecord& r, const TreeSettings& s, bool richText, bool linked) {
    // Resetting first leaves no field of a reused record behind.
    r = store::DirectoryRecord{};
    r.setLinkSelector(1);
    r.setIstxt(richText ? store::kind::kText : store::kind::kWeb);
    r.setPageSelector(1);
    r.setIcon(static_cast<std::uint8_t>(s.defaultIcon + 2));
    r.setMusicSelectorByte(s.wordWrap ? 0 : 10);
    r.setIsv(1);
    r.setSelectedIcon(s.selectedIcon == 0 ? 0 : static_cast<std::uint8_t>(s.selectedIcon + 2));
    r.setLinkType(linked ? 1 : 0);
    r.setFormatMark(71);
    r.setPicturesAsWebPage(s.picturesAsWebPage ? 1 : 0);
    r.setPdfByFile(1);
    r.setPdfWatermark(1);
    r.setPdfZoom(0);
    r.setPdfLayout(2);
    r.setPdfOutline(0);
    r.setPdfPrintMode(0);
}

std::uint8_t dataFileGroup(std::size_t directoryCount) {
    double v = static_cast<double>(directoryCount) / 1000.0 + 1.0;
    // Example: 1500 Directories give 2.5, rounded to 2; 2500 give 3.5, rounded to 4.
    return static_cast<std::uint8_t>(std::nearbyint(v));  // default rounding: halves to even
}

void initree2data(store::DirectoryRecord& r, std::size_t directoryCount) {
    r.setDirectoryId(newGuid());
    std::string now = timestamp();
    // Created and modified share one timestamp.
    r.setCreated(now);
    r.setModified(now);
    auto key = r.passwordBytes();
    key[0] = static_cast<std::uint8_t>(randomBelow(20));
    key[1] = static_cast<std::uint8_t>(randomBelow(20));
    // The first two key bytes are drawn below 20, bytes 2 to 30 below 250, and the last is 0.
    for (std::size_t i = 2; i < 31; ++i) key[i] = static_cast<std::uint8_t>(randomBelow(250));
    key[31] = 0;
    r.setDataFileGroup(dataFileGroup(directoryCount));
}

}  // namespace qz::tree
