// The link pages made from the tree: "总目录.htm" (every Directory) and
// "目录.htm" (the siblings of one), each line a "http://ml-" link to a
// Directory by its ID. Texts are GBK bytes; names and IDs are escaped, so
// a Directory called "<b>" reads as its name and cannot open markup.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qz::pages {

struct LinkPageLine {
    std::string id;    // the Directory ID, in braces
    std::string name;  // as the tree shows it
    int level = 0;     // 0 at the top of the tree
};

// "生成所有目录链接": every Directory, indented by level with `indent`,
// numbered from 1 with `numbered`.
std::string contentsLinkPage(std::string_view pageHead, const std::vector<LinkPageLine>& lines,
                             bool indent, bool numbered);
// "生成同级目录链接": the siblings of a Directory, from the first.
std::string siblingsLinkPage(std::string_view pageHead, const std::vector<LinkPageLine>& lines,
                             bool numbered);

inline constexpr std::string_view kContentsPageName = "总目录.htm";
inline constexpr std::string_view kSiblingsPageName = "目录.htm";

}  // namespace qz::pages
