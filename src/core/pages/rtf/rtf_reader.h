// Reads RTF as the rich-edit control writes it (and as other programs do)
// into the Page model. Malformed input gives a best-effort document: the
// reader never fails, never recurses with the input and bounds everything
// it keeps by the input's size.
#pragma once

#include <string>
#include <string_view>

#include "pages/rtf/rtf_document.h"

namespace qz::pages::rtf {

Document readRtf(std::string_view rtf);

// Only the plain text, in one pass without building the model: paragraphs
// and soft breaks as CR LF, pictures dropped.
std::u16string readRtfText(std::string_view rtf);

// True when the bytes start like RTF ("{\rtf").
bool looksLikeRtf(std::string_view bytes);

}  // namespace qz::pages::rtf
