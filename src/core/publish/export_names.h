// File names made from Directory titles for exports: what a title may not
// carry in a file name replaced, cut to fit a file system's name limit
// at a character boundary, and made distinct among the names given in one
// folder.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <string_view>

namespace qz::publish {

// The longest cleaned name, in characters (as the save dialog proposes it)
// and in UTF-8 bytes: a Chinese title of 250 characters is 750 bytes, past
// the 255 a Linux file name may have, and an extension, a " (N)" to tell
// siblings apart and a temporary's decoration must still fit.
inline constexpr std::size_t kNameCharacters = 250;
inline constexpr std::size_t kNameBytes = 200;

// `titleUtf8` as a file name: "*" becomes "X", "/", "\" and "|" become
// "I", ":" "-", "<" "]", ">" "[", "?" and control characters go; cut to
// the limits above without splitting a character. A title that leaves
// nothing becomes "无标题", and "." or ".." become "_" or "__", so that
// the name never means the folder itself or its parent.
std::string cleanFileName(std::string_view titleUtf8);

// The same from a GBK title (as the tree holds them).
std::string cleanGbkTitle(std::string_view titleGbk);

// `text` (UTF-8) cut to at most `characters` characters, never inside one.
std::string cutCharacters(std::string_view text, std::size_t characters);

// Hands out distinct names within one folder: the first "name" as it is,
// later ones "name (2)", "name (3)"... Names differing only in ASCII letter
// case count as the same, since exports are often copied to file systems
// that do not tell them apart.
class FolderNames {
  public:
    std::string claim(const std::string& name);
    // A name already taken (a file that was there before).
    void reserve(const std::string& name);

  private:
    std::set<std::string> taken_;  // folded
};

}  // namespace qz::publish
