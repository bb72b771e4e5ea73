// Base of the fixed-size binary records (header, Directory record, settings
// block): field access by offset, little-endian integers, ShortStrings.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/byte_io.h"
#include "text/short_string.h"

namespace qz::store {

// A plain array of N bytes that derived records read and write through offset-based accessors; the
// array itself is what gets stored.
template <std::size_t N>
class FixedRecord {
  public:
    using Bytes = std::array<std::uint8_t, N>;

    FixedRecord() { bytes_.fill(0); }
    // A shorter stored record is widened with zeros.
    explicit FixedRecord(std::span<const std::uint8_t> bytes) {
        // Zero-filling is only needed when the source is short. With N or more bytes the copy sets
        // every byte, and bytes beyond N are dropped.
        if (bytes.size() < N) bytes_.fill(0);
        std::copy_n(bytes.begin(), std::min(bytes.size(), N), bytes_.begin());
    }

    const Bytes& bytes() const { return bytes_; }
    Bytes& bytes() { return bytes_; }

  protected:
    std::string str(std::size_t off, std::size_t cap) const {
        // The field spans cap + 1 bytes from off, and these must lie within N.
        // text::readShortString decides how those bytes map to text.
        return text::readShortString(std::span(bytes_).subspan(off, cap + 1), cap);
    }
    void setStr(std::size_t off, std::size_t cap, std::string_view v) {
        text::writeShortString(std::span(bytes_).subspan(off, cap + 1), cap, v);
    }
    std::uint32_t u32(std::size_t off) const { return readLE<std::uint32_t>(bytes_, off); }
    std::int32_t i32(std::size_t off) const { return readLE<std::int32_t>(bytes_, off); }
    // Integers are stored little-endian whatever the host order.
    void setU32(std::size_t off, std::uint32_t v) { writeLE<std::uint32_t>(bytes_, off, v); }
    void setI32(std::size_t off, std::int32_t v) { writeLE<std::int32_t>(bytes_, off, v); }
    // These are views into bytes_, so they are valid only while the record lives.
    std::span<const std::uint8_t> field(std::size_t off, std::size_t n) const {
        return std::span(bytes_).subspan(off, n);
    }
    std::span<std::uint8_t> field(std::size_t off, std::size_t n) {
        return std::span(bytes_).subspan(off, n);
    }

    Bytes bytes_;
};

}  // namespace qz::store
