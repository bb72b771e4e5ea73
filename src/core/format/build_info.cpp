/*
 * Encodes a Reader build's version strings and icon as one block, appends that block to a program
 * with an embedded-Book footer, and later finds and decodes it. Every value passes through
 * BuildInfo::set, whether it is set directly or decoded, so each one is flattened to a single line
 * and cut to its slot's width. fixedFileVersion turns the fixed version text into four bytes.
 */
#include "format/build_info.h"

#include <charconv>

#include "common/byte_io.h"
#include "format/data_file.h"
#include "format/embedded_book.h"
#include "text/gbk_bytes.h"

namespace qz::store {

namespace {

// Larger than any text and icon a build carries: a damaged footer must not
// make the reader allocate gigabytes.
constexpr std::uint64_t kMaxBlock = 1u << 20;

// Keys outside kVersionSlots, FILEVERSIONINFO among them, get 80 bytes.
std::size_t slotChars(std::string_view key) {
    for (const auto& s : kVersionSlots)
        if (s.key == key) return s.chars;
    return 80;
}

}  // namespace

std::string slotValue(std::string_view v, std::size_t chars) {
    std::string_view cut = text::cutToBytes(v, chars);
    while (!cut.empty() && cut.back() == ' ') cut.remove_suffix(1);
    return std::string(cut);
}

std::string BuildInfo::value(std::string_view key) const {
    for (const auto& [k, v] : values)
        if (k == key) return v;
    return {};
}

void BuildInfo::set(std::string_view key, std::string_view v) {
    // No line breaks inside a value: they would end its line. They become
    // blanks before the cut, which drops the blanks left at the end.
    std::string flat(v);
    for (char& c : flat)
        if (c == '\r' || c == '\n') c = ' ';
    std::string kept = slotValue(flat, slotChars(key));
    // A key already present keeps its place and takes the new value, while a new key goes to the
    // end; so a block holding a key twice keeps the later value at the first place.
    for (auto& [k, old] : values)
        if (k == key) {
            old = std::move(kept);
            return;
        }
    values.emplace_back(std::string(key), std::move(kept));
}

std::array<std::uint8_t, 4> fixedFileVersion(std::string_view value) {
    std::array<std::uint8_t, 4> parts{};
    auto number = [](std::string_view s) -> std::uint8_t {
        unsigned long n = 0;
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
        // Empty text, a non-digit or trailing characters give 0, so 1x yields 0.
        if (ec != std::errc{} || end != s.data() + s.size()) return 0;
        return static_cast<std::uint8_t>(n % 256);
    };
    std::size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        const std::size_t dot = value.find('.', at);
        if (dot == std::string_view::npos) {
            // Only the fourth part may end without a dot.
            if (i == 3) parts[3] = number(value.substr(at));
            break;
        }
        parts[static_cast<std::size_t>(i)] = number(value.substr(at, dot - at));
        at = dot + 1;
    }
    return parts;
}

std::vector<std::uint8_t> encodeBuildInfo(const BuildInfo& info) {
    std::string text;
    for (const auto& [k, v] : info.values) text += k + "=" + v + "\r\n";
    std::vector<std::uint8_t> out(4);
    // The length counts only the text, and the icon takes every byte after it, so the block needs
    // no second length.
    writeLE<std::uint32_t>(out, 0, static_cast<std::uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
    out.insert(out.end(), info.icon.begin(), info.icon.end());
    return out;
}

std::optional<BuildInfo> decodeBuildInfo(std::span<const std::uint8_t> block) {
    if (block.size() < 4) return std::nullopt;
    const std::uint32_t length = readLE<std::uint32_t>(block, 0);
    // Comparing against size - 4 cannot wrap, since the size was already checked to be at least 4.
    if (length > block.size() - 4) return std::nullopt;
    BuildInfo info;
    std::string_view text(reinterpret_cast<const char*>(block.data()) + 4, length);
    while (!text.empty()) {
        const std::size_t end = text.find("\r\n");
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 2);
        const std::size_t eq = line.find('=');
        // Empty lines, lines without = and lines with an empty key are skipped; a text that does
        // not end in CR LF still yields its last line.
        if (eq == std::string_view::npos || eq == 0) continue;
        info.set(line.substr(0, eq), line.substr(eq + 1));
    }
    auto icon = block.subspan(4 + length);
    info.icon.assign(icon.begin(), icon.end());
    return info;
}

Status appendBuildInfo(DataFile& file, const BuildInfo& info) {
    const std::uint64_t start = file.size();
    if (!file.append(encodeBuildInfo(info)))
        return makeError(ErrorCode::Write, "cannot write the build information");
    return appendFooter(file, EmbeddedKind::BuildInfo, start);
}

std::optional<BuildInfo> readBuildInfo(const DataFile& file) {
    auto where = findEmbeddedBook(file, EmbeddedKind::BuildInfo);
    // The length is checked against 1 MiB before the buffer is allocated.
    if (!where || where->length > kMaxBlock) return std::nullopt;
    std::vector<std::uint8_t> block(where->length);
    if (!file.readAt(where->start, block)) return std::nullopt;
    return decodeBuildInfo(block);
}

std::optional<BuildInfo> readBuildInfo(const std::filesystem::path& path) {
    auto file = DataFile::open(path, DataFile::Mode::Read);
    if (!file) return std::nullopt;
    return readBuildInfo(*file);
}

}  // namespace qz::store
