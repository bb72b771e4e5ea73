/*
 * Builds, reads, migrates and writes the fixed settings record. The constructor fills first-start
 * defaults; load copies the file over them, then migrate applies each row of kRows whose bound
 * lies above the later of the stored and the already-migrated version. save clears a tail range,
 * can stamp the current version, and writes the record twice in one atomic write.
 */
#include "settings/software_settings.h"

#include <algorithm>
#include <bit>
#include <system_error>

#include "text/atomic_file.h"
#include "text/version.h"

namespace qz::settings {
namespace {

// One migration row: when the version is below `below`, the byte at `offset`, or the 32-bit field
// there when wide, is set to `value`.
struct Row {
    const char* below;  // applies when the version is below this
    std::size_t offset;
    std::uint8_t value;
    bool wide = false;  // a 32-bit field
};

// The migration rows: fields that versions below `below` did not have.
constexpr Row kRows[] = {
    {"5.0", 696, 1},          {"5.0.4", 705, 0},        {"5.1.3", 706, 1},
    {"5.1.7", 707, 0},        {"5.2.0", 708, 0},        {"5.2.6", 709, 0},
    {"5.2.6", 710, 0},        {"5.2.6", 711, 0},        {"5.2.6", 712, 0},
    {"5.2.6", 713, 0},        {"5.2.6", 714, 1},        {"5.5.5", 719, 0},
    {"5.9.1", 729, 0},        {"5.9.8", 730, 0},        {"6.4.3", 737, 0},
    {"6.7.2", 996, 50, true}, {"6.7.2", 995, 1},        {"6.9.7", 1000, 0},
    {"7.6.52", 1032, 0},      {"7.6.52", 1035, 0},      {"7.7.3", 1033, 0},
    {"7.9.1", 1044, 0, true}, {"7.9.1", 1048, 0, true}, {"7.9.1", 1052, 0, true},
    {"8.1.2", 1058, 1},       {"8.3.4", 1105, 1},       {"8.3.4", 1094, 1},
    {"8.8.3", 1123, 0},       {"8.8.3", 1121, 1},       {"8.8.8", 1124, 1},
    {"8.8.8", 717, 1},        {"8.9.3", 1126, 0},       {"8.9.5", 1128, 1},
    {"8.9.8", 1127, 1},       {"8.9.9", 1112, 1},       {"9.0.11", 1133, 24},
    {"9.0.74", 1069, 14},     {"9.0.74", 1070, 12},
};

}  // namespace

SoftwareSettings::SoftwareSettings() {
    setU32(0, rgb(117, 189, 254));
    setU32(4, rgb(255, 255, 255));
    setU32(8, rgb(255, 255, 255));
    setU32(12, rgb(255, 233, 222));
    setU32(16, rgb(150, 100, 255));
    setU32(20, rgb(0, 0, 0));
    setU32(24, rgb(0, 255, 0));
    setU32(28, rgb(117, 189, 254));
    setStr(288, 50, "\xCB\xCE\xCC\xE5");  // 宋体
    setI32(340, 11);
    setStr(663, 22, "\xCB\xCE\xCC\xE5");
    setI32(688, 9);
    // Version 1.0 is below every row's bound, so a record never read from a file gets all rows in
    // load; these can override defaults set here, which is why 1058 is restored there.
    setStr(697, 7, "1.0");
    bytes_[717] = 1;
    bytes_[731] = 1;
    // The location trail with its ancestors: how the window has always shown it.
    bytes_[736] = 1;
    bytes_[1128] = 1;  // PDF Pages in the window
    bytes_[1111] = 1;
    bytes_[1133] = 24;
    bytes_[1058] = 2;  // search results as a list with paths
    setParagraph({});
}

SoftwareSettings::Paragraph SoftwareSettings::paragraph() const {
    Paragraph p;
    p.start = i32(352);
    p.offset = i32(356);
    p.right = i32(360);
    p.before = i32(364);
    p.after = i32(368);
    // The double is kept as its raw 8 bytes at 1024, the bit pattern setParagraph writes.
    p.lineSpacing = std::bit_cast<double>(readLE<std::uint64_t>(bytes_, 1024));
    // Not a spacing a person sets (an old or damaged record): single.
    if (!(p.lineSpacing >= 0 && p.lineSpacing <= 10)) p.lineSpacing = 1.0;
    return p;
}

void SoftwareSettings::setParagraph(const Paragraph& p) {
    setI32(352, p.start);
    setI32(356, p.offset);
    setI32(360, p.right);
    setI32(364, p.before);
    setI32(368, p.after);
    writeLE<std::uint64_t>(bytes_, 1024, std::bit_cast<std::uint64_t>(p.lineSpacing));
}

SoftwareSettings SoftwareSettings::load(const std::filesystem::path& file,
                                        std::string_view migratedVersion) {
    SoftwareSettings s;
    std::error_code ec;
    auto size = std::filesystem::file_size(file, ec);
    bool read = false;
    // A file of 1,200 bytes or less, or one that fails to read, leaves the defaults; a longer file
    // fills at most the record's bytes, so the second copy that save writes is not read.
    if (!ec && size > 1200) {
        if (auto bytes = text::readWholeFile(file, 1 << 20)) {
            std::size_t n = std::min(bytes->size(), kSettingsRecordBytes);
            std::copy_n(bytes->begin(), n, s.bytes_.begin());
            read = true;
        }
    }
    std::string from = s.version();
    // Example: stored version 5.2.0 and migratedVersion 8.8.3 give 8.8.3, so only rows bounded
    // above it, from 8.8.8 on, run.
    if (!migratedVersion.empty() && text::versionGreater(migratedVersion, from))
        from = std::string(migratedVersion);
    s.migrate(from);
    // The result display's row is for records written before the field
    // existed; a new user gets the list with paths.
    if (!read) s.bytes_[1058] = 2;
    return s;
}

void SoftwareSettings::migrate(std::string_view version) {
    for (const Row& r : kRows) {
        // A row runs only when its bound is strictly greater, so a version equal to the bound
        // counts as already having the field.
        if (!text::versionGreater(r.below, version)) continue;
        if (r.wide)
            setI32(r.offset, r.value);
        else
            bytes_[r.offset] = r.value;
    }
}

bool SoftwareSettings::save(const std::filesystem::path& file, bool confirm) {
    // Bytes 1137 through 1718 are zeroed on every save, so nothing kept there survives a write.
    std::fill(bytes_.begin() + 1137, bytes_.begin() + 1719, 0);
    if (confirm) setStr(697, 7, kSettingsVersion);
    std::string out(reinterpret_cast<const char*>(bytes_.data()), bytes_.size());
    out += out;
    return text::writeFileAtomically(file, out);
}

std::uint32_t SoftwareSettings::effectiveMenuFont() const {
    // Example: background and font both 0 give white, both white give black, and differing values
    // return the font unchanged.
    if (menuBackground() != menuFont()) return menuFont();
    return menuBackground() == 0 ? rgb(255, 255, 255) : rgb(0, 0, 0);
}

}  // namespace qz::settings
