// The directory-style web site: the two-frame front page, the menu page
// with its menu data, and the site kit (tree-menu script, style sheet,
// icons) the menu page uses. The kit is ours, written here, so a site is
// complete without files shipped beside the program.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qz::publish {

// One Directory in the menu: its level (roots 0), its cleaned title and
// its address relative to the site folder (GBK, "/" separators).
struct MenuItem {
    int level = 0;
    std::string title;
    std::string address;
};

// "var menu =[" … "];": every item "[null,'title','address',null" with
// its children inside it; strings escaped for JavaScript.
std::string menuData(const std::vector<MenuItem>& items);

// "index.htm": the menu on the left, `firstPage` (relative) on the right.
std::string siteFrontPage(std::string_view title, std::string_view firstPage);
// "menu.htm": the kit's scripts and the menu data, drawn by drawTree.
std::string siteMenuPage(std::string_view title, std::string_view menu);

// The site kit: file names and their bytes.
std::vector<std::pair<std::string, std::string>> siteKit();

}  // namespace qz::publish
