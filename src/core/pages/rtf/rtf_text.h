// Plain text of a rich-text Page, as the editor gives it: paragraphs ended
// by CR LF, tabs kept, pictures and hidden destinations dropped; GBK bytes
// for search, the text part of large Pages and ".txt" export.
#pragma once

#include <string>
#include <string_view>

#include "pages/rtf/rtf_document.h"

namespace qz::pages::rtf {

// A character GBK cannot hold takes its nearest GBK form, as the editor's
// own text does: a no-break space a space, anything without one '?'.
std::string plainText(const Document& doc);
std::string rtfToPlainText(std::string_view rtf);

// The plain text of a kind-0 Page: a plain-text Page (lks -1) is its own
// text; RTF is converted.
std::string pagePlainText(std::string_view page, bool plainTextPage);

}  // namespace qz::pages::rtf
