/*
 * Copies the software settings' text defaults into a Book's text format block; the full fill and
 * the paragraph-only setter both pass line spacing through wholeLineSpacing, so the block gets the
 * same whole number either way.
 */
#include "settings/text_format_defaults.h"

#include <algorithm>
#include <cmath>

namespace qz::settings {

std::int32_t wholeLineSpacing(double typed) {
    // A NaN fails both comparisons and also ends up here.
    if (!(typed >= 0 && typed <= 10)) return 1;
    return static_cast<std::int32_t>(std::lround(typed));
}

void fillTextFormat(store::TextFormatBlock& block, const SoftwareSettings& s) {
    block.setFontName(s.textFontName());
    block.setSize(s.textFontSize());
    block.setColour(s.textFontColour());
    block.setStyle(s.textFontStyle());
    const auto p = s.paragraph();
    block.setParagraph(
        {p.start, p.offset, p.right, p.before, p.after, wholeLineSpacing(p.lineSpacing)});
    block.setVersion(s.version());
}

void setTextFormatParagraph(store::TextFormatBlock& block, const SoftwareSettings::Paragraph& p) {
    block.setParagraph(
        {p.start, p.offset, p.right, p.before, p.after, wholeLineSpacing(p.lineSpacing)});
}

}  // namespace qz::settings
