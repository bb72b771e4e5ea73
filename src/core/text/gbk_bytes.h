// Byte-level rules for GBK texts: where characters start, how to cut, case.
//
// A byte from 0x81 to 0xFE opens a double-byte character together with the
// byte after it, whatever that byte is (this is how the Windows code-page
// functions walk text). Every rule about lengths, cuts and searches is
// applied to these bytes, never to decoded characters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qz::text {

constexpr bool isLeadByte(unsigned char c) {
    return c >= 0x81 && c <= 0xFE;
}
constexpr bool isLeadByte(char c) {
    return isLeadByte(static_cast<unsigned char>(c));
}

// Length of the character starting at `pos` (1 or 2; 1 for a lead byte at
// the very end).
std::size_t charLength(std::string_view s, std::size_t pos);

// The last character start at or before `pos` (`s` starting on one),
// found from the bytes just before `pos`: after any byte that is no lead
// byte a character starts, and from there lead bytes pair up. Costs the
// run of lead bytes before `pos`, not a walk from the start.
std::size_t charStartAtOrBefore(std::string_view s, std::size_t pos);

// True when `pos` is the second byte of a double-byte character.
bool isTrailPosition(std::string_view s, std::size_t pos);

// The longest prefix of at most `maxBytes` bytes that does not end in half
// a double-byte character.
std::string_view cutToBytes(std::string_view s, std::size_t maxBytes);

// Drops a final lead byte that has no second byte.
std::string_view dropTrailingHalf(std::string_view s);

// ASCII letters only; double-byte characters are left untouched even where
// their second byte looks like a letter.
std::string upperAscii(std::string_view s);
std::string lowerAscii(std::string_view s);
// Every byte's ASCII letter lowered: for UTF-8 text and addresses, whose
// multi-byte characters hold no ASCII bytes.
std::string lowerAsciiBytes(std::string_view s);

// `in` with every `find` (found at character boundaries) replaced by `with`.
std::string replaceAll(std::string_view in, std::string_view find, std::string_view with);

// Finds `needle` starting at a character boundary at or after `from`; never
// matches starting on a second byte. Returns npos when absent.
std::size_t find(std::string_view hay, std::string_view needle, std::size_t from = 0);
// The same, ASCII letters compared without regard to case.
std::size_t findNoCase(std::string_view hay, std::string_view needle, std::size_t from = 0);

// findNoCase for a caller that walks a long text with many searches: `from`
// must be a character start (no walk from the text's start), and with
// `anyByte` (UTF-8 text, whose ASCII bytes are never part of another
// character) a match may start at any byte. Candidates are found with
// memchr on both cases of the needle's first byte.
std::size_t findNoCaseFrom(std::string_view hay, std::string_view needle, std::size_t from,
                           bool anyByte);

inline bool contains(std::string_view hay, std::string_view needle) {
    return find(hay, needle) != std::string_view::npos;
}
inline bool containsNoCase(std::string_view hay, std::string_view needle) {
    return findNoCase(hay, needle) != std::string_view::npos;
}

// Comparison with ASCII letters folded (used for ini sections and keys).
bool equalsNoCase(std::string_view a, std::string_view b);

// Trims ASCII blanks (space, tab, CR, LF) from both ends.
std::string_view trim(std::string_view s);

}  // namespace qz::text
