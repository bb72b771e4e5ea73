/*
 * Reads and checks the packed text-format block, and finds the title line of a GBK text by walking
 * it byte by byte.
 */
#include "format/text_format_block.h"

#include "text/gbk_bytes.h"

namespace qz::store {

TextFormatBlock::Paragraph TextFormatBlock::paragraph() const {
    // Six 32-bit fields at 64..84, four bytes apart, in the member order of Paragraph.
    return {i32(64), i32(68), i32(72), i32(76), i32(80), i32(84)};
}

void TextFormatBlock::setParagraph(const Paragraph& p) {
    setI32(64, p.start);
    setI32(68, p.offset);
    setI32(72, p.right);
    setI32(76, p.before);
    setI32(80, p.after);
    setI32(84, p.lineSpacing);
}

bool TextFormatBlock::usable() const {
    return size() != 0 && size() <= 50 && version().find('.') != std::string::npos &&
           paragraph().lineSpacing <= 10;
}

std::optional<std::size_t> titleLineOf(std::string_view gbk, int limit) {
    constexpr std::size_t kWindow = 500;  // characters looked at
    std::size_t chars = 0, line = 0, begin = 0;
    for (std::size_t i = 0; i < gbk.size() && chars < kWindow;) {
        const auto c = static_cast<unsigned char>(gbk[i]);
        if (c == '\r' || c == '\n') {
            const std::string_view text = text::trim(gbk.substr(begin, i - begin));
            if (!text.empty())
                return static_cast<long>(text.size()) < limit ? std::optional(line) : std::nullopt;
            i += (c == '\r' && i + 1 < gbk.size() && gbk[i + 1] == '\n') ? 2 : 1;
            ++chars;  // a line break is one character
            ++line;
            begin = i;
            continue;
        }
        // A byte from 0x81 up takes the byte after it along as one character.
        i += (c >= 0x81 && i + 1 < gbk.size()) ? 2 : 1;
        ++chars;
    }
    return std::nullopt;  // no line ended within the window
}

}  // namespace qz::store
