// Directory names: derived from a text or a file, and cleaned. Names are
// GBK; every rule about lengths and cuts applies to the bytes.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace qz::tree {

// "未命名": the name of a Directory whose text gave none.
inline constexpr std::string_view kUnnamed = "\xCE\xB4\xC3\xFC\xC3\xFB";
// "目录": the stem of the names given to unnamed Directories.
inline constexpr std::string_view kDirectoryWord = "\xC4\xBF\xC2\xBC";
inline constexpr std::size_t kMaxDerivedName = 250;

// Cleans a name: removes CR and LF, turns tabs into blanks (a tab would
// change the tree's shape when it is stored), trims, and drops a trailing
// first byte of a double-byte character.
// Kept name.
std::string zlmldata(std::string_view name);

// A name from a text (a Page's first line): cut after the first run of four
// blanks, trimmed, at most 250 bytes, stopped before the first CR, LF, ";",
// "?", "!", "。", "；", "！" or "？"; "未命名" when nothing is left.
// Kept name.
std::string getmlstr(std::string_view text);

// A name from a file: its name without extension, or for ".txt" files with
// `firstLineOfText` the first non-empty line of the file.
// Kept name.
std::string getmlstr1(const std::filesystem::path& file, bool firstLineOfText);

// "目录" + n: the name an unnamed Directory gets.
std::string numberedName(std::size_t n);

}  // namespace qz::tree
