/*
 * Reads and writes the length-prefixed fields of binary records, keeping every stored length
 * within the field.
 */
#include "text/short_string.h"

#include <algorithm>
#include <cstring>

#include "text/gbk_bytes.h"

namespace qz::text {

std::string readShortString(std::span<const std::uint8_t> field, std::size_t capacity) {
    if (field.empty()) return {};
    // With an 11-byte field, capacity 10 and a length byte of 200, only the 10 bytes after the
    // prefix are read.
    std::size_t len = std::min<std::size_t>({field[0], capacity, field.size() - 1});
    return std::string(reinterpret_cast<const char*>(field.data() + 1), len);
}

std::size_t writeShortString(std::span<std::uint8_t> field, std::size_t capacity,
                             std::string_view text) {
    if (field.empty()) return 0;
    // One length byte can say at most 255, so the capacity is clamped to that and to the field's
    // room after the prefix.
    capacity = std::min({capacity, field.size() - 1, std::size_t{255}});
    std::string_view stored = cutToBytes(text, capacity);
    std::fill(field.begin(), field.begin() + static_cast<std::ptrdiff_t>(capacity + 1), 0);
    field[0] = static_cast<std::uint8_t>(stored.size());
    std::memcpy(field.data() + 1, stored.data(), stored.size());
    return stored.size();
}

}  // namespace qz::text
