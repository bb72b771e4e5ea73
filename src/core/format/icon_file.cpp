/*
 * Reads an icon file's directory and cuts one image out as a standalone single-image icon file.
 * The count check validates the header and makes sure every entry fits. Extraction takes the
 * image's bounds from consecutive entry offsets, then rewrites the count and offset so the copy's
 * image starts at byte 22.
 */
#include "format/icon_file.h"

#include <algorithm>

#include "common/byte_io.h"

namespace qz::store {

namespace {

constexpr std::size_t kDirectory = 6;
constexpr std::size_t kEntry = 16;

std::uint64_t imageOffset(std::span<const std::uint8_t> ico, int n) {
    // Only the low 16 bits of the offset count.
    return readLE<std::uint16_t>(ico, kDirectory + kEntry * static_cast<std::size_t>(n - 1) + 12);
}

}  // namespace

std::optional<int> iconImageCount(std::span<const std::uint8_t> ico) {
    if (ico.size() < kDirectory) return std::nullopt;
    // Reserved 0, type 1 (icon).
    if (readLE<std::uint16_t>(ico, 0) != 0 || readLE<std::uint16_t>(ico, 2) != 1)
        return std::nullopt;
    const int count = readLE<std::uint16_t>(ico, 4);
    // All count entries must fit inside the data, even though at most two offsets are read later.
    if (kDirectory + kEntry * static_cast<std::size_t>(count) > ico.size()) return std::nullopt;
    return count;
}

std::optional<std::vector<std::uint8_t>> extractIconImage(std::span<const std::uint8_t> ico,
                                                          int n) {
    const auto count = iconImageCount(ico);
    if (!count || n < 1 || n > *count) return std::nullopt;
    const std::uint64_t from = imageOffset(ico, n);
    // An image ends where the next one starts, and the last one runs to the end. For example,
    // offsets 38 and 1000 give image 1 the bytes 38..999.
    const std::uint64_t to = n < *count ? imageOffset(ico, n + 1) : ico.size();
    if (from < kDirectory + kEntry || from >= to || to > ico.size()) return std::nullopt;
    std::vector<std::uint8_t> out(ico.begin(), ico.begin() + kDirectory);
    writeLE<std::uint16_t>(out, 4, 1);
    const auto entry = ico.subspan(kDirectory + kEntry * static_cast<std::size_t>(n - 1), kEntry);
    out.insert(out.end(), entry.begin(), entry.end());
    writeLE<std::uint32_t>(out, kDirectory + 12, kSingleIconHeader);
    out.insert(out.end(), ico.begin() + static_cast<std::ptrdiff_t>(from),
               ico.begin() + static_cast<std::ptrdiff_t>(to));
    return out;
}

}  // namespace qz::store
