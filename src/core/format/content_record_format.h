// The constants of the Content record format, kept in one place: writer and
// reader must agree on them, and stored Books depend on them.
//
// A single record is [original size, 4 bytes][zlib stream][10-byte trailer].
// The trailer is a key k followed by k + s, k + 2s, ... k + 9s; the first
// ((L - 1) mod 255) + 1 bytes of the record (L = size field + stream) are
// each raised by a * j + k (mod 256), j being the byte's index.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qz::store::record {

constexpr std::size_t kSizeFieldBytes = 4;
constexpr std::size_t kTrailerBytes = 10;
// Trailer bytes compared when recognising a trailer (bytes 1 to 5).
constexpr std::size_t kTrailerCheckedBytes = 5;

constexpr unsigned kKeyMin = 11;
constexpr unsigned kKeyMax = 70;
constexpr unsigned kTrailerStep = 19;
constexpr unsigned kScrambleCoefficient = 7;
static_assert(kKeyMax + 9 * kTrailerStep < 256, "no trailer byte may wrap");

constexpr std::size_t kScrambleMax = 255;

// Sources above this size are stored as a sequence of chunks.
constexpr std::size_t kChunkSourceBytes = 2097152;
// Byte i (1..8) of the marker is i*i + 9*i + 10.
constexpr std::array<std::uint8_t, 8> kChunkMarker = {0x14, 0x20, 0x2E, 0x3E,
                                                      0x50, 0x64, 0x7A, 0x92};
constexpr std::size_t kChunkHeaderBytes = 12;  // marker + 32-bit stored length

// Stored blocks, for media that is compressed already (the compressed
// level is chosen where records are written).
constexpr int kStoredLevel = 0;

// Deflate cannot expand more than about 1032:1; a size field claiming more
// than this for its stream is a lie and is refused before any allocation.
constexpr std::uint64_t kMaxInflateRatio = 1100;

// Chunked records above this stored size need free space checked first.
constexpr std::uint64_t kFreeSpaceCheckBytes = 5242880;

}  // namespace qz::store::record
