// The 296-byte record of one Directory, stored as it is in the Book file.
// Offsets, widths and reserved bytes are part of the format: the store
// copies bytes it has no accessor for unchanged.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "format/book_format.h"
#include "format/fixed_record.h"
#include "format/page_kinds.h"

namespace qz::store {

// Pages of the stamped kinds (PDF, CHM, program: format/page_kinds) carry a
// 30-byte stamp block between their 32-bit prefix and their record.
inline bool kindHasStamp(std::uint8_t kind) {
    const PageKind* k = pageKind(kind);
    return k && k->stamped;
}

class DirectoryRecord : public FixedRecord<format::kRecordBytes> {
  public:
    DirectoryRecord() = default;
    explicit DirectoryRecord(std::span<const std::uint8_t> bytes) : FixedRecord(bytes) {}

    // Widens a stored record of an older, shorter layout to 296 bytes and
    // applies the defaults of the fields later versions introduced.
    // `stored` holds the record as read (20, 56, 96 or up to 296 bytes).
    static DirectoryRecord fromStored(std::span<const std::uint8_t> stored,
                                      std::string_view formatVersion);
    // Whether records of this format version get defaults beyond the
    // cleared scratch byte (all but current Books).
    static bool hasVersionDefaults(std::string_view formatVersion);
    // The scratch byte every stored record is read with cleared.
    void clearScratch() { bytes_[246] = 0; }

    // Page
    std::uint32_t ft() const { return u32(0); }
    void setFt(std::uint32_t v) { setU32(0, v); }
    std::int32_t lks() const { return i32(4); }
    void setLks(std::int32_t v) { setI32(4, v); }
    std::uint32_t linkLength() const { return u32(8); }
    void setLinkLength(std::uint32_t v) { setU32(8, v); }
    std::uint8_t bookmarkFlag() const { return bytes_[12]; }
    void setBookmarkFlag(std::uint8_t v) { bytes_[12] = v; }
    std::uint8_t linkSelector() const { return bytes_[13]; }
    void setLinkSelector(std::uint8_t v) { bytes_[13] = v; }
    std::uint8_t istxt() const { return bytes_[14]; }
    void setIstxt(std::uint8_t v) { bytes_[14] = v; }
    std::uint8_t pageSelector() const { return bytes_[15]; }
    void setPageSelector(std::uint8_t v) { bytes_[15] = v; }
    std::uint32_t flen() const { return u32(16); }
    void setFlen(std::uint32_t v) { setU32(16, v); }
    std::uint8_t icon() const { return bytes_[20]; }
    void setIcon(std::uint8_t v) { bytes_[20] = v; }

    // Music and video
    std::uint32_t musicPosition() const { return u32(24); }
    void setMusicPosition(std::uint32_t v) { setU32(24, v); }
    std::uint32_t musicLength() const { return u32(28); }
    void setMusicLength(std::uint32_t v) { setU32(28, v); }
    std::uint8_t musicType() const { return bytes_[32]; }
    void setMusicType(std::uint8_t v) { bytes_[32] = v; }
    // Byte 33: selector modulo 10, plus 10 when word wrap is off.
    std::uint8_t musicSelectorByte() const { return bytes_[33]; }
    void setMusicSelectorByte(std::uint8_t v) { bytes_[33] = v; }
    std::uint8_t musicSelector() const { return bytes_[33] % 10; }
    bool wordWrapOff() const { return bytes_[33] >= 10; }

    std::uint32_t htl() const { return u32(36); }
    void setHtl(std::uint32_t v) { setU32(36, v); }
    std::uint8_t isv() const { return bytes_[40]; }
    void setIsv(std::uint8_t v) { bytes_[40] = v; }
    bool storedCompressed() const { return isv() == 1 || isv() == 4; }
    bool pageHasStamp() const { return kindHasStamp(istxt()); }
    // The bytes a Page item takes in its area: prefix, stamp, record.
    std::uint64_t pageItemBytes() const {
        return 4 + (pageHasStamp() ? 30 : 0) + std::uint64_t{flen()};
    }

    // Attachments
    std::uint32_t attachmentCount() const { return u32(44); }
    void setAttachmentCount(std::uint32_t v) { setU32(44, v); }
    std::uint32_t attachmentIndexPosition() const { return u32(48); }
    void setAttachmentIndexPosition(std::uint32_t v) { setU32(48, v); }
    std::uint8_t attachmentSelector() const { return bytes_[52]; }
    void setAttachmentSelector(std::uint8_t v) { bytes_[52] = v; }

    // Summary
    std::uint32_t summaryPosition() const { return u32(56); }
    void setSummaryPosition(std::uint32_t v) { setU32(56, v); }
    std::uint32_t summaryLength() const { return u32(60); }
    void setSummaryLength(std::uint32_t v) { setU32(60, v); }
    std::uint8_t summarySelector() const { return bytes_[64]; }
    void setSummarySelector(std::uint8_t v) { bytes_[64] = v; }

    // Display and behaviour
    std::uint8_t internalLinksFlag() const { return bytes_[67]; }
    void setInternalLinksFlag(std::uint8_t v) { bytes_[67] = v; }
    std::uint8_t autoExpand() const { return bytes_[68]; }
    void setAutoExpand(std::uint8_t v) { bytes_[68] = v; }
    std::uint8_t hidden() const { return bytes_[69]; }
    void setHidden(std::uint8_t v) { bytes_[69] = v; }
    std::uint8_t templateFlag() const { return bytes_[76]; }
    void setTemplateFlag(std::uint8_t v) { bytes_[76] = v; }
    std::uint8_t selectedIcon() const { return bytes_[77]; }
    void setSelectedIcon(std::uint8_t v) { bytes_[77] = v; }
    std::uint8_t linkType() const { return bytes_[78]; }
    void setLinkType(std::uint8_t v) { bytes_[78] = v; }
    std::int32_t itemFontSize() const { return i32(80); }
    void setItemFontSize(std::int32_t v) { setI32(80, v); }
    std::int32_t itemFontColour() const { return i32(84); }
    void setItemFontColour(std::int32_t v) { setI32(84, v); }
    std::uint8_t itemFontStyle() const { return bytes_[88]; }
    void setItemFontStyle(std::uint8_t v) { bytes_[88] = v; }
    std::uint8_t precedingMediaFlag() const { return bytes_[89]; }
    void setPrecedingMediaFlag(std::uint8_t v) { bytes_[89] = v; }
    std::uint8_t noAutoPaging() const { return bytes_[90]; }
    void setNoAutoPaging(std::uint8_t v) { bytes_[90] = v; }
    std::uint8_t formatMark() const { return bytes_[91]; }
    void setFormatMark(std::uint8_t v) { bytes_[91] = v; }
    std::uint8_t pageTurnMode() const { return bytes_[92]; }
    void setPageTurnMode(std::uint8_t v) { bytes_[92] = v; }
    std::uint8_t picturesAsWebPage() const { return bytes_[94]; }
    void setPicturesAsWebPage(std::uint8_t v) { bytes_[94] = v; }
    std::uint8_t nameOnPageTurnPicture() const { return bytes_[95]; }
    void setNameOnPageTurnPicture(std::uint8_t v) { bytes_[95] = v; }

    std::string directoryId() const { return str(96, 43); }
    void setDirectoryId(std::string_view v) { setStr(96, 43, v); }
    std::string created() const { return str(140, 19); }
    void setCreated(std::string_view v) { setStr(140, 19, v); }
    std::string modified() const { return str(160, 19); }
    void setModified(std::string_view v) { setStr(160, 19, v); }

    std::span<const std::uint8_t> passwordBytes() const { return field(214, 32); }
    std::span<std::uint8_t> passwordBytes() { return field(214, 32); }
    // Above 30: the Directory is protected by its own password.
    std::uint8_t passwordMarker() const { return bytes_[214]; }
    void setPasswordMarker(std::uint8_t v) { bytes_[214] = v; }
    bool protectedByPassword() const { return bytes_[214] > 30; }
    // The password's verifier (see format/password_field.h).
    std::span<const std::uint8_t> passwordField() const { return field(215, 30); }
    std::span<std::uint8_t> passwordField() { return field(215, 30); }
    // 1: covered by the nearest protected ancestor's password.
    std::uint8_t passwordCoverage() const { return bytes_[245]; }
    void setPasswordCoverage(std::uint8_t v) { bytes_[245] = v; }

    // PDF display
    std::uint8_t pdfByFile() const { return bytes_[247]; }
    void setPdfByFile(std::uint8_t v) { bytes_[247] = v; }
    std::uint8_t pdfWatermark() const { return bytes_[248]; }
    void setPdfWatermark(std::uint8_t v) { bytes_[248] = v; }
    std::uint8_t pdfZoom() const { return bytes_[249]; }
    void setPdfZoom(std::uint8_t v) { bytes_[249] = v; }
    std::uint8_t pdfLayout() const { return bytes_[250]; }
    void setPdfLayout(std::uint8_t v) { bytes_[250] = v; }
    std::uint8_t pdfOutline() const { return bytes_[251]; }
    void setPdfOutline(std::uint8_t v) { bytes_[251] = v; }
    std::string pdfPassword() const { return str(252, 20); }
    void setPdfPassword(std::string_view v) { setStr(252, 20, v); }
    std::uint8_t pdfPrintMode() const { return bytes_[273]; }
    void setPdfPrintMode(std::uint8_t v) { bytes_[273] = v; }
    std::uint8_t dataFileGroup() const { return bytes_[274]; }
    void setDataFileGroup(std::uint8_t v) { bytes_[274] = v; }
};

// Bytes one stored record occupies in a file of `formatVersion` whose header
// says `headerRecordSize`; 0 when the header's size is not one this program
// can read (above 296, or not positive).
std::size_t storedRecordSize(std::string_view formatVersion, std::int32_t headerRecordSize);

}  // namespace qz::store
