// The 256-byte header at the start of every Book file (and its copy at the
// end of Books in normal open mode).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "format/book_format.h"
#include "format/fixed_record.h"

namespace qz::store {

enum class OpenMode : std::uint8_t { Normal = 1, ReadOnly = 2, Browse = 3 };

// Data modes of byte 233.
enum class DataMode : std::uint8_t { Inside = 0, LargeFile = 1, VeryLargeFile = 2 };

class BookHeader : public FixedRecord<format::kHeaderBytes> {
  public:
    BookHeader() = default;
    explicit BookHeader(std::span<const std::uint8_t> bytes) : FixedRecord(bytes) {}
    // The header of a new, empty Book.
    static BookHeader makeNew(std::string_view programName);

    std::string title() const { return str(0, 20); }
    void setTitle(std::string_view gbk) { setStr(0, 20, gbk); }
    std::string version() const { return str(21, 10); }
    void setVersion(std::string_view v) { setStr(21, 10, v); }
    std::uint8_t filler() const { return bytes_[32]; }
    std::string writerId() const { return str(33, 20); }
    void setWriterId(std::string_view v) { setStr(33, 20, v); }
    std::int32_t directoryCount() const { return i32(56); }
    void setDirectoryCount(std::int32_t n) { setI32(56, n); }
    std::string author() const { return str(60, 15); }
    void setAuthor(std::string_view gbk) { setStr(60, 15, gbk); }
    std::string saveDate() const { return str(76, 15); }
    void setSaveDate(std::string_view d) { setStr(76, 15, d); }
    std::uint32_t editorColour() const { return u32(120); }
    void setEditorColour(std::uint32_t c) { setU32(120, c); }
    std::uint32_t treeColour() const { return u32(124); }
    void setTreeColour(std::uint32_t c) { setU32(124, c); }
    std::uint8_t noticeKey() const { return bytes_[129]; }
    void setNoticeKey(std::uint8_t k) { bytes_[129] = k; }
    std::span<const std::uint8_t> openPasswordField() const { return field(130, 20); }
    std::span<std::uint8_t> openPasswordField() { return field(130, 20); }
    std::span<const std::uint8_t> editPasswordField() const { return field(150, 20); }
    std::span<std::uint8_t> editPasswordField() { return field(150, 20); }
    std::span<std::uint8_t> reservedPasswordField() { return field(170, 20); }
    std::int32_t optionValue192() const { return i32(192); }
    std::uint32_t treeRecordLength() const { return u32(196); }
    void setTreeRecordLength(std::uint32_t n) { setU32(196, n); }
    std::uint32_t pageAreaLength() const { return u32(200); }
    void setPageAreaLength(std::uint32_t n) { setU32(200, n); }
    std::int32_t recordSize() const { return i32(204); }
    void setRecordSize(std::int32_t n) { setI32(204, n); }
    std::uint32_t noticeLength() const { return u32(208); }
    void setNoticeLength(std::uint32_t n) { setU32(208, n); }
    std::uint32_t linkAreaLength() const { return u32(212); }
    void setLinkAreaLength(std::uint32_t n) { setU32(212, n); }
    std::uint8_t formatMarker() const { return bytes_[223]; }
    void setFormatMarker(std::uint8_t m) { bytes_[223] = m; }
    bool pageTurning() const { return bytes_[224] == 1; }
    void setPageTurning(bool on) { bytes_[224] = on ? 1 : 0; }
    std::uint8_t headerChecksum() const { return bytes_[227]; }
    std::uint32_t bookChecksum() const { return u32(228); }
    void setBookChecksum(std::uint32_t c) { setU32(228, c); }
    DataMode dataMode() const { return static_cast<DataMode>(bytes_[233]); }
    std::uint8_t dataModeByte() const { return bytes_[233]; }
    void setDataMode(DataMode m) { bytes_[233] = static_cast<std::uint8_t>(m); }
    std::string signature() const { return str(238, 15); }
    void setSignature(std::string_view s) { setStr(238, 15, s); }

    // Option bytes 100..106, cleared for files below "9.0.5".
    void clearOptionBytes100();

    // The checksum byte 227 should hold for bytes 0..226.
    std::uint8_t computeHeaderChecksum() const;
    bool headerChecksumValid() const { return computeHeaderChecksum() == headerChecksum(); }
    void updateHeaderChecksum() { bytes_[227] = computeHeaderChecksum(); }

    bool signatureAccepted() const;

    // The open mode the code at 112..116 encodes; nullopt when it matches none.
    std::optional<OpenMode> openMode() const;
    // Draws new filler bytes 112..115 and sets the check byte for `mode`.
    void setOpenMode(OpenMode mode);
    // New random filler at 32 and 234..237, as every save writes.
    void drawFiller();

    // Bytes 112..116 and 130..149 all 0xFF: blocks that were never written.
    bool looksUnwritten() const;
};

}  // namespace qz::store
