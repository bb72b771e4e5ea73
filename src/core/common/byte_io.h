// Little-endian integers at explicit offsets of byte buffers, bounds checked
// by the caller's span (every binary record of a Book is little-endian).
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>
#include <vector>

namespace qz {

template <typename T>
T readLE(std::span<const std::uint8_t> buf, std::size_t offset) {
    static_assert(std::is_integral_v<T>);
    using U = std::make_unsigned_t<T>;
    U v = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        v |= static_cast<U>(static_cast<U>(buf[offset + i]) << (8 * i));
    return static_cast<T>(v);
}

template <typename T>
void writeLE(std::span<std::uint8_t> buf, std::size_t offset, T value) {
    static_assert(std::is_integral_v<T>);
    using U = std::make_unsigned_t<T>;
    U v = static_cast<U>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i)
        buf[offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline void appendLE32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace qz
