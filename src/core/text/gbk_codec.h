// Conversion between stored GBK (code page 936) texts and UTF-8/UTF-16.
//
// Everything the Book and the settings files store is GBK; the rest of the
// core works on those bytes. Only the file-system and screen boundaries
// convert, and they do it here.
#pragma once

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace qz::text {

// Outcome of a conversion. On failure `text` holds what converted before the
// fault and `errorOffset` is the byte (or UTF-16 unit) offset of the first
// input character that could not be converted.
template <typename S>
struct Conversion {
    S text;
    bool ok = true;
    std::size_t errorOffset = 0;
};

// GBK -> UTF-8. Fails on bytes that are not GBK (a lone lead byte, an
// unassigned pair).
Conversion<std::string> gbkToUtf8(std::string_view gbk);
// GBK -> UTF-8 for display: undecodable bytes become U+FFFD.
std::string gbkToUtf8Lossy(std::string_view gbk);
// UTF-8 -> GBK. Fails on ill-formed UTF-8 and on characters GBK cannot encode;
// nothing is replaced silently.
Conversion<std::string> utf8ToGbk(std::string_view utf8);
// UTF-8 / UTF-16 -> GBK for text that only has to be read and searched:
// a character GBK lacks takes its nearest GBK form (no-break and other
// spaces a space, ...) or "?". Ill-formed input becomes "?".
std::string utf8ToGbkBestFit(std::string_view utf8);
std::string utf16ToGbkBestFit(std::u16string_view utf16);
// The characters GBK lacks that the best fit writes as something other
// than "?" (possibly nothing): a search that matches UTF-8 text as if it
// were converted must know them.
struct BestFitStandIn {
    char16_t code;
    std::string_view gbk;
};
std::span<const BestFitStandIn> bestFitStandIns();
// The characters the conversion to GBK drops, writing nothing (the
// default-ignorable ones: soft hyphen, zero-width and direction marks,
// variation selectors, ...), as ranges of code points.
struct CodeRange {
    char32_t first, last;
};
std::span<const CodeRange> droppedInGbk();
// UTF-16 HTML -> GBK HTML: a character GBK lacks becomes its character
// reference ("&#8364;"), so nothing is lost.
std::string utf16ToGbkHtml(std::u16string_view utf16);
// The characters of a UTF-8 text that GBK cannot hold, each once, in the
// order they first occur (empty when the whole text converts).
std::string unencodableInGbk(std::string_view utf8);

Conversion<std::u16string> gbkToUtf16(std::string_view gbk);
std::u16string gbkToUtf16Lossy(std::string_view gbk);
Conversion<std::string> utf16ToGbk(std::u16string_view utf16);

// UTF-8 and UTF-16 between themselves (ill-formed input becomes U+FFFD).
std::u16string utf8ToUtf16Lossy(std::string_view utf8);
std::string utf16ToUtf8Lossy(std::u16string_view utf16);

// File-system boundary: a stored GBK name becomes a path (UTF-8 on Linux);
// undecodable bytes become U+FFFD rather than raw bytes in a file name.
std::filesystem::path gbkToPath(std::string_view gbk);
// A path back to GBK, for storing; fails where the name has no GBK form.
Conversion<std::string> pathToGbk(const std::filesystem::path& path);

}  // namespace qz::text
