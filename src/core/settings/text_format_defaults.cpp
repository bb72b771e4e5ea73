#include "settings/text_format_defaults.h"

#include <algorithm>
#include <cmath>

namespace qz::settings {

namespace {
std::int32_t clampedSpacing(double v) {
    return std::isfinite(v) ? static_cast<std::int32_t>(std::clamp(v, -1e6, 1e6)) : 1;
}
}  // namespace

void fillTextFormat(store::TextFormatBlock& block, const SoftwareSettings& s) {
    block.setFontName(s.textFontName());
    block.setSize(s.textFontSize());
    block.setColour(s.textFontColour());
    block.setStyle(s.textFontStyle());
    const auto p = s.paragraph();
    // Halves go to the even neighbour (1.5 -> 2, 2.5 -> 2).
    block.setParagraph({p.start, p.offset, p.right, p.before, p.after,
                        clampedSpacing(std::nearbyint(p.lineSpacing))});
    block.setVersion(s.version());
}

void setTextFormatParagraph(store::TextFormatBlock& block, const SoftwareSettings::Paragraph& p) {
    block.setParagraph(
        {p.start, p.offset, p.right, p.before, p.after, clampedSpacing(std::trunc(p.lineSpacing))});
}

}  // namespace qz::settings
