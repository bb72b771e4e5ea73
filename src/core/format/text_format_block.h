// The text formats Books carry: the default format of plain-text and new
// blank Pages (the 396-byte block every Book holds) and the title-line
// format "txtbt" (144 bytes) of text Pages read in reading mode.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "format/book_format.h"
#include "format/fixed_record.h"

namespace qz::store {

// Font, paragraph (points; start = first-line position, offset = the other
// lines relative to it) and a whole-number line spacing.
class TextFormatBlock : public FixedRecord<format::kInterfaceBlockBytes> {
  public:
    using FixedRecord::FixedRecord;

    std::string fontName() const { return str(0, 50); }
    void setFontName(std::string_view v) { setStr(0, 50, v); }
    // 0 or less: the editor's size stays.
    std::int32_t size() const { return i32(52); }
    void setSize(std::int32_t v) { setI32(52, v); }
    std::uint32_t colour() const { return u32(56); }  // red in the low byte
    void setColour(std::uint32_t v) { setU32(56, v); }
    std::uint8_t style() const { return bytes_[60]; }  // bold 1, italic 2, underline 4, strike 8
    void setStyle(std::uint8_t v) { bytes_[60] = v; }

    struct Paragraph {
        std::int32_t start = 0, offset = 0, right = 0, before = 0, after = 0;
        std::int32_t lineSpacing = 1;
    };
    Paragraph paragraph() const;
    void setParagraph(const Paragraph& p);

    std::string version() const { return str(88, 6); }
    void setVersion(std::string_view v) { setStr(88, 6, v); }

    // A block written by a sane program: a size of 1 to 50 (or negative),
    // a version with a ".", a line spacing of at most 10. Anything else is
    // filled again from the software settings (unless the Book is locked).
    bool usable() const;
};

// "txtbt": how the first short line of a text Page read in reading mode
// is set off as its title.
class TitleFormat : public FixedRecord<144> {
  public:
    using FixedRecord::FixedRecord;

    std::string fontName() const { return str(0, 50); }
    std::int32_t size() const { return i32(52); }
    std::uint32_t colour() const { return u32(56); }
    std::uint8_t style() const { return bytes_[60]; }
    std::int32_t lengthLimit() const { return i32(88); }
    bool centred() const { return bytes_[92] == 1; }

    // No font or no size: titles are left alone.
    bool active() const { return size() != 0 && !fontName().empty(); }
    // The block's limit when it sets one (2 or more), else `given`.
    int limitOr(int given) const { return lengthLimit() >= 2 ? lengthLimit() : given; }
};

// The title line of a text (GBK, CR LF or LF line breaks): the number of
// the first line that is not blank once trimmed, when it ends within the
// first 500 characters and its trimmed text is shorter than `limit` bytes.
std::optional<std::size_t> titleLineOf(std::string_view gbk, int limit);

}  // namespace qz::store
