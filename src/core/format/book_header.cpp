/*
 * Builds and checks the 256-byte Book header: new headers, the header checksum, accepted
 * signatures, and the open-mode code. Random bytes come from a per-thread Mersenne Twister seeded
 * once from random_device. The open-mode check byte at 116 is the sum of bytes 113..115 modulo 97
 * plus a fixed difference per mode. Any change to bytes 0..226 needs updateHeaderChecksum
 * afterwards.
 */
#include "format/book_header.h"

#include <algorithm>
#include <random>

namespace qz::store {
namespace {

std::mt19937& rng() {
    thread_local std::mt19937 r{std::random_device{}()};
    return r;
}

std::uint8_t randomByte(unsigned lo, unsigned hi) {
    return static_cast<std::uint8_t>(std::uniform_int_distribution<unsigned>(lo, hi)(rng()));
}

// Byte 112 is drawn randomly but takes no part in the code.
unsigned openModeBase(const BookHeader::Bytes& b) {
    return (static_cast<unsigned>(b[113]) + b[114] + b[115]) % format::kOpenModeModulus;
}

}  // namespace

BookHeader BookHeader::makeNew(std::string_view programName) {
    BookHeader h;
    // "欢迎使用" followed by the program's name.
    h.setTitle(std::string("\xBB\xB6\xD3\xAD\xCA\xB9\xD3\xC3") + std::string(programName));
    h.setVersion(format::kCurrentVersion);
    h.setAuthor("\xCE\xB4\xD6\xAA\xD5\xDF");  // 未知者
    h.setRecordSize(static_cast<std::int32_t>(format::kRecordBytes));
    h.setFormatMarker(format::kCurrentFormatMarker);
    h.setSignature(format::kCurrentSignature);
    h.setOpenMode(OpenMode::Normal);
    h.drawFiller();
    // Last, because setOpenMode and drawFiller change bytes 32 and 112..116, which lie inside the
    // summed range 0..226.
    h.updateHeaderChecksum();
    return h;
}

void BookHeader::clearOptionBytes100() {
    std::fill_n(bytes_.begin() + 100, 7, 0);
}

// The sum of bytes 0..226 modulo 251; a sum of 300 gives 49.
std::uint8_t BookHeader::computeHeaderChecksum() const {
    unsigned sum = 0;
    for (std::size_t i = 0; i < 227; ++i) sum += bytes_[i];
    return static_cast<std::uint8_t>(sum % format::kHeaderChecksumModulus);
}

bool BookHeader::signatureAccepted() const {
    std::string sig = signature();
    return std::find(format::kAcceptedSignatures.begin(), format::kAcceptedSignatures.end(), sig) !=
           format::kAcceptedSignatures.end();
}

std::optional<OpenMode> BookHeader::openMode() const {
    // Worked example: bytes 113..115 of 10, 20 and 30 give a base of 60. ReadOnly stores 60 + 118
    // = 178 at 116, and 178 − 60 = 118 matches the second difference, mode 2.
    std::uint8_t diff = static_cast<std::uint8_t>(bytes_[116] - openModeBase(bytes_));
    for (std::size_t i = 0; i < format::kOpenModeDifference.size(); ++i)
        if (diff == format::kOpenModeDifference[i]) return static_cast<OpenMode>(i + 1);
    return std::nullopt;
}

void BookHeader::setOpenMode(OpenMode mode) {
    // Every call draws new bytes, so the same mode is encoded differently at each save.
    for (std::size_t i = 112; i <= 115; ++i) bytes_[i] = randomByte(0, 255);
    bytes_[116] = static_cast<std::uint8_t>(
        openModeBase(bytes_) + format::kOpenModeDifference[static_cast<std::size_t>(mode) - 1]);
}

void BookHeader::drawFiller() {
    bytes_[32] = randomByte(format::kFillerMin, format::kFillerMax);
    for (std::size_t i = 234; i <= 237; ++i) bytes_[i] = randomByte(0, 255);
}

bool BookHeader::looksUnwritten() const {
    auto allFF = [&](std::size_t from, std::size_t to) {
        return std::all_of(bytes_.begin() + from, bytes_.begin() + to + 1,
                           [](std::uint8_t b) { return b == 0xFF; });
    };
    // Both ranges are inclusive: five bytes at 112..116 and twenty at 130..149.
    return allFF(112, 116) && allFF(130, 149);
}

}  // namespace qz::store
