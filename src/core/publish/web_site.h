// The directory-style web site: the two-frame front page, the menu page
// with its menu data, and the site kit (tree-menu script, style sheet,
// icons) the menu page uses. The kit is ours, written here, so a site is
// complete without files shipped beside the program.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"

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

namespace qz::publish {

// A view of an unpacked CHM with its contents tree: the contents file
// ("hhc.hhc", else the first ".hhc" at the top of `folder`) drawn by the
// site kit on the left, `startPage` on the right. Written into the folder
// "_qzview" of `folder`; returns its front page. Addresses that would
// leave `folder` are dropped. Fails when the CHM has no contents file.
Result<std::filesystem::path> writeChmContentsView(const std::filesystem::path& folder,
                                                   const std::filesystem::path& startPage,
                                                   std::string_view title);

// The contents of a CHM contents file as menu items (levels from its
// nested lists; names and addresses as written, entities decoded).
std::vector<MenuItem> chmContentsItems(std::string_view hhc);

}  // namespace qz::publish
