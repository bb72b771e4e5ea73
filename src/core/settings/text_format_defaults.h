// The Book's default text format taken from the software settings' text
// defaults ("2.默认文本文档字体" and the paragraph dialog's defaults): when
// a Book is started, opened with an unusable block, or the defaults change.
#pragma once

#include "format/text_format_block.h"
#include "settings/software_settings.h"

namespace qz::settings {

// The whole-number line spacing the Book's block holds for a typed one,
// the same from both places that fill it: the nearest whole number, halves
// away from zero (1.5 -> 2, 2.5 -> 3). A spacing the software settings
// would not read back (negative, above 10, not a number) is single (1).
std::int32_t wholeLineSpacing(double typed);

// Fills the font, paragraph and version fields; the reserved bytes stay.
void fillTextFormat(store::TextFormatBlock& block, const SoftwareSettings& s);

// "设成默认值" of the paragraph dialog: the Book's paragraph fields take
// the dialog's values, the line spacing made whole as above.
void setTextFormatParagraph(store::TextFormatBlock& block, const SoftwareSettings::Paragraph& p);

}  // namespace qz::settings
