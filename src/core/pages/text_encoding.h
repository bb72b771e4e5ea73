// Which encoding a plain-text file is in, and its text as UTF-8. Files come
// from anywhere: a byte-order mark decides first; else text that is valid
// UTF-8 and that the detector does not take for GBK is UTF-8; else GBK,
// the encoding Books were written in.
#pragma once

#include <string>
#include <string_view>

namespace qz::pages {

enum class TextEncoding { Utf8, Utf16LE, Utf16BE, Gbk };

TextEncoding detectEncoding(std::string_view bytes);
// The text as UTF-8 (a byte-order mark dropped; what cannot be decoded
// becomes U+FFFD).
std::string textToUtf8(std::string_view bytes);
bool isValidUtf8(std::string_view bytes);

// The text of a kind-0 Page for the screen, as UTF-8: a plain-text Page
// (lks -1) in whatever encoding its file had, unless its bytes are rich
// text (then converted, as for any rich-text Page).
std::string pageTextUtf8(std::string_view page, bool plainTextPage);

}  // namespace qz::pages
