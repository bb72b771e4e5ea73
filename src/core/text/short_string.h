// Length-prefixed single-byte strings of fixed capacity, as stored in the
// binary records: one length byte followed by `capacity` bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qz::text {

// Bytes a ShortString of `capacity` occupies.
constexpr std::size_t shortStringSize(std::size_t capacity) {
    return capacity + 1;
}

// Reads the string stored at the start of `field`. The stored length is
// never trusted: it is clamped to `capacity` and to the bytes present.
std::string readShortString(std::span<const std::uint8_t> field, std::size_t capacity);

// Writes `text` into `field` (which must hold shortStringSize(capacity)
// bytes), cut to `capacity` bytes without leaving half a character; the rest
// of the field is zeroed. Returns the number of text bytes stored.
std::size_t writeShortString(std::span<std::uint8_t> field, std::size_t capacity,
                             std::string_view text);

}  // namespace qz::text
