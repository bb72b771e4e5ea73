/*
 * Out-of-line helpers of the settings block: its stored size for each format version, clearing of
 * the save scratch bytes, and the bookmark name, which also yields the Book id.
 */
#include "format/settings_block.h"

#include <ctime>

#include "text/gbk_bytes.h"
#include "text/version.h"

namespace qz::store {

std::size_t SettingsBlock::storedSize(std::string_view v) {
    // Only versions strictly between the two bounds take the older, larger size.
    return text::versionGreater(v, "8.3.9") && text::versionLess(v, "8.4.6")
               ? format::kSettingsBlockBytesOld
               : format::kSettingsBlockBytes;
}

void SettingsBlock::clearSaveScratch() {
    std::fill_n(bytes_.begin() + 618, 37, 0);
}

bool SettingsBlock::bookmarkNameValid() const {
    return text::contains(bookmarkFileName(), ".bj");
}

std::string SettingsBlock::bookId() const {
    std::string name = bookmarkFileName();
    std::size_t at = text::find(name, ".bj");
    // Without ".bj", the whole name serves as the id.
    return at == std::string::npos ? name : name.substr(0, at);
}

std::string newBookmarkFileName() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char name[32];
    std::strftime(name, sizeof name, "%y%m%d%H%M%S.bj", &tm);
    return name;
}

}  // namespace qz::store
