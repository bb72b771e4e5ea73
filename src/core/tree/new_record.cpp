#include "tree/new_record.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <random>

#include "pages/content_kind.h"

namespace qz::tree {
namespace {

std::mt19937& rng() {
    thread_local std::mt19937 r{std::random_device{}()};
    return r;
}

unsigned randomBelow(unsigned n) {
    return std::uniform_int_distribution<unsigned>(0, n - 1)(rng());
}

}  // namespace

std::string newGuid() {
    unsigned char b[16];
    for (auto& x : b) x = static_cast<unsigned char>(randomBelow(256));
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // variant
    char out[40];
    std::snprintf(out, sizeof out,
                  "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[0],
                  b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                  b[14], b[15]);
    return out;
}

std::string timestamp(std::chrono::system_clock::time_point when) {
    std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm tm{};
    localtime_r(&t, &tm);
    char out[64];
    std::snprintf(out, sizeof out, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return out;
}

void initree1data(store::DirectoryRecord& r, const TreeSettings& s, bool richText, bool linked) {
    r = store::DirectoryRecord{};
    r.setLinkSelector(1);
    r.setIstxt(richText ? pages::kind::kText : pages::kind::kWeb);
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
    return static_cast<std::uint8_t>(std::nearbyint(v));  // default rounding: halves to even
}

void initree2data(store::DirectoryRecord& r, std::size_t directoryCount) {
    r.setDirectoryId(newGuid());
    std::string now = timestamp();
    r.setCreated(now);
    r.setModified(now);
    auto key = r.passwordBytes();
    key[0] = static_cast<std::uint8_t>(randomBelow(20));
    key[1] = static_cast<std::uint8_t>(randomBelow(20));
    for (std::size_t i = 2; i < 31; ++i) key[i] = static_cast<std::uint8_t>(randomBelow(250));
    key[31] = 0;
    r.setDataFileGroup(dataFileGroup(directoryCount));
}

}  // namespace qz::tree
