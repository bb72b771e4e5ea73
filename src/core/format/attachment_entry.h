// An Attachment as the Book keeps it: a 120-byte entry in its Directory's
// attachment index, and a 30-byte header in front of its Content record
// in the attachment data.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "format/book_format.h"
#include "format/fixed_record.h"

namespace qz::store {

class AttachmentEntry : public FixedRecord<format::kAttachmentEntryBytes> {
  public:
    AttachmentEntry() = default;
    explicit AttachmentEntry(std::span<const std::uint8_t> bytes) : FixedRecord(bytes) {}

    // Where its data item (header + Content record) starts: 0-based, from
    // the start of the attachment data or of the file that holds it.
    std::uint32_t position() const { return u32(0); }
    void setPosition(std::uint32_t v) { setU32(0, v); }
    // The Content record's length.
    std::uint32_t storedLength() const { return u32(4); }
    void setStoredLength(std::uint32_t v) { setU32(4, v); }
    // The size the list shows, in KB.
    std::uint32_t shownKb() const { return u32(8); }
    void setShownKb(std::uint32_t v) { setU32(8, v); }
    // Where the data item lies (1: the session attachment file).
    std::uint8_t selector() const { return bytes_[32]; }
    void setSelector(std::uint8_t v) { bytes_[32] = v; }
    // The file name (GBK), up to 64 bytes.
    std::string name() const { return str(33, 64); }
    void setName(std::string_view gbk) { setStr(33, 64, gbk); }
    std::uint8_t nameLength() const { return bytes_[33]; }

    // An entry no Book writes (too large, a name too long or empty, no
    // size): its Directory's whole list is dropped.
    bool broken() const;
};

// round(length / 1024 + 0.5), halves to even.
std::uint32_t attachmentKb(std::uint64_t length);

using AttachmentHeader = std::array<std::uint8_t, format::kAttachmentHeaderBytes>;
// The header in front of an Attachment's Content record at `position`.
AttachmentHeader attachmentHeader(std::uint32_t position, std::uint32_t storedLength);
// 255, 0, then a third and fourth byte where the fourth is 1 or the third
// plus 32.
bool validAttachmentHeader(std::span<const std::uint8_t> header);

}  // namespace qz::store
