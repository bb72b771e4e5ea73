// The files of a CHM project: the project file, the contents and index
// files and the optional front page, as chmcmd compiles them. Text is GBK
// with CR LF line ends; every path is relative to the project's folder,
// since the compiler rejects absolute ones.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qz::publish {

struct ChmOptions {
    bool search = true;          // "显示搜索"
    bool advancedSearch = true;  // "显示高级搜索"
    bool index = true;           // "显示索引"
    bool favourites = true;      // "显示收藏夹"
    bool noToolbar = false;      // "不显示工具栏"
    bool frontPage = false;      // "生成首页目录链接"
    int paneWidth = 200;         // "目录框大小"
    // The main window's rectangle (left, top, width, height); none when
    // maximised.
    std::optional<std::array<int, 4>> window;
    bool collapseUnread = false;   // "56.未阅读的目录自动收起"
    bool indentFrontPage = false;  // "61.生成目录链接不同级加空格"
};

// One listed Directory: its level (roots 0), cleaned title (GBK) and the
// project-relative file it shows ("/" separators).
struct ChmEntry {
    int level = 0;
    std::string name;
    std::string file;
};

struct ChmProjectFiles {
    std::string project;   // "hhp.hhp"
    std::string contents;  // "hhc.hhc"
    std::string index;     // "hhk.hhk"
    std::string front;     // "index.htm"; empty without the front page
};

inline constexpr const char* kChmFrontPage = "index.htm";

// The navigation style word of the window definition.
unsigned chmNavigationStyle(const ChmOptions& o);

// `title` (GBK) is the Book's title; `compiledFile` the name the compiler
// writes; `files`, the [FILES] list, every file the project holds.
ChmProjectFiles chmProject(const ChmOptions& o, std::string_view title,
                           std::string_view compiledFile, const std::vector<ChmEntry>& entries,
                           const std::vector<std::string>& files);

// chmcmd names the second listing chunk of the archive's directory as the
// first; readers that follow the chunk chain from there (libchm among
// them) then miss every file of the real first chunk. Points the header
// at the chunk that has no predecessor. False when the file is not a CHM
// it can read; true when it was right already or is now.
bool repairChmListingStart(const std::filesystem::path& chm);

}  // namespace qz::publish
