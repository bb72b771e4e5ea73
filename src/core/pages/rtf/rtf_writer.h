// Writes the Page model as RTF that this reader, the rich-edit control and
// LibreOffice read back: GBK text as \'hh, other characters as \uN.
#pragma once

#include <string>

#include "pages/rtf/rtf_document.h"

namespace qz::pages::rtf {

std::string writeRtf(const Document& doc);

// The form the editor inserts a picture in: "{\rtf1 {\pict\dibitmap " +
// the bitmap's bytes in hex + "}}".
std::string pictureInsertion(const std::vector<std::uint8_t>& dib);

}  // namespace qz::pages::rtf
