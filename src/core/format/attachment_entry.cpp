/*
 * Reads and builds an Attachment's index entry fields and the 30-byte header stored in front of
 * its Content record. validAttachmentHeader accepts every header attachmentHeader writes, because
 * that header's fourth byte is 1.
 */
#include "format/attachment_entry.h"

#include <cmath>

#include "common/byte_io.h"

namespace qz::store {

bool AttachmentEntry::broken() const {
    return shownKb() > 629'145'600u || nameLength() > 60 || nameLength() == 0 || shownKb() == 0;
}

// Under the default rounding mode, 512 bytes gives 1.0, which is 1; 1536 bytes gives 2.0, which is
// 2; and 0 bytes gives 0.5, which rounds to even, so 0.
std::uint32_t attachmentKb(std::uint64_t length) {
    return static_cast<std::uint32_t>(std::nearbyint(static_cast<double>(length) / 1024.0 +
                                                     0.5));  // the FPU rounds halves to even
}

AttachmentHeader attachmentHeader(std::uint32_t position, std::uint32_t storedLength) {
    AttachmentHeader h{};
    h[0] = 255;
    h[1] = 0;
    h[2] = 255;
    h[3] = 1;
    writeLE<std::uint32_t>(h, 4, position);
    writeLE<std::uint32_t>(h, 8, storedLength);
    std::uint8_t value = 0;
    for (std::uint32_t i = 13; i <= 30; ++i) {
        value = static_cast<std::uint8_t>(value + 2 * i * i);
        h[12 + (i - 13)] = value;
    }
    return h;
}

bool validAttachmentHeader(std::span<const std::uint8_t> h) {
    return h.size() >= 4 && h[0] == 255 && h[1] == 0 &&
           (h[3] == 1 || h[3] == static_cast<std::uint8_t>(h[2] + 32));
}

}  // namespace qz::store
