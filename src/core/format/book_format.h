// Sizes, versions and the implementer-chosen constants of the Book file
// format, kept in one place: writer and reader must agree on them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qz::store::format {

constexpr std::size_t kHeaderBytes = 256;
constexpr std::size_t kRecordBytes = 296;
// An Attachment index entry, the header before each stored Attachment, and
// the most an entry may claim (600 MiB; more means the index is broken).
constexpr std::size_t kAttachmentEntryBytes = 120;
constexpr std::size_t kAttachmentHeaderBytes = 30;
constexpr std::uint64_t kMaxAttachmentBytes = 629145600;
constexpr std::size_t kSettingsBlockBytes = 656;
constexpr std::size_t kSettingsBlockBytesOld = 660;  // versions above 8.3.9, below 8.4.6
constexpr std::size_t kInterfaceBlockBytes = 396;

// The format version this program writes.
constexpr std::string_view kCurrentVersion = "9.0.74";
constexpr std::string_view kCurrentSignature = "!!!qzdchina5!!!";
constexpr std::array<std::string_view, 5> kAcceptedSignatures = {
    "!!!qzdchina5!!!", "!!!qzdchina4!!!", "!!!qzdchina3!!!", "!!!qzdchina2!!!", "!!!qzdchina!!!"};
constexpr std::uint8_t kCurrentFormatMarker = 2;

// Header checksum: sum of bytes 0..226 modulo this.
constexpr unsigned kHeaderChecksumModulus = 251;

// Book checksum: byte sum over at most this many 4096-byte blocks from the
// Book's start, the field itself excluded, minus an offset.
constexpr std::size_t kChecksumBlockBytes = 4096;
constexpr std::size_t kChecksumMaxBlocks = 500;
constexpr std::uint32_t kBookChecksumOffset = 0x5A17u;

// Open-mode code: check byte = f(bytes 113..115) + difference of the mode,
// f = their sum modulo kOpenModeModulus.
constexpr unsigned kOpenModeModulus = 97;
constexpr std::array<std::uint8_t, 3> kOpenModeDifference = {41, 118, 187};  // modes 1, 2, 3

// Filler byte at 32 is drawn from this range at each save.
constexpr unsigned kFillerMin = 23;
constexpr unsigned kFillerMax = 145;

}  // namespace qz::store::format
