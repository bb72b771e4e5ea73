// The Book's default text format taken from the software settings' text
// defaults ("2.默认文本文档字体" and the paragraph dialog's defaults): when
// a Book is started, opened with an unusable block, or the defaults change.
#pragma once

#include "format/text_format_block.h"
#include "settings/software_settings.h"

namespace qz::settings {

// Fills the font, paragraph and version fields; the reserved bytes stay.
void fillTextFormat(store::TextFormatBlock& block, const SoftwareSettings& s);

// "设成默认值" of the paragraph dialog: the Book's paragraph fields take
// the dialog's values, the line spacing with its fraction dropped.
void setTextFormatParagraph(store::TextFormatBlock& block, const SoftwareSettings::Paragraph& p);

}  // namespace qz::settings
