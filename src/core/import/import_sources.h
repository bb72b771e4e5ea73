// Which files an import takes, and in which order: the chosen files sorted
// (or the files an import-list file names), and a folder walked with its
// sub-folders, leaving out the side folders of saved web pages, Office
// lock files, hidden files and files of types not asked for.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qz::import {

// The first line of an import-list file (GBK on disk; UTF-8 read too).
inline constexpr std::string_view kImportListHeader = "Qzdoc软件导入文件列表";

// The chosen files in the order they are imported: by name, without regard
// to case. When the first of them is an import-list file, the files it
// names instead (each line a path, absolute or relative to the list's
// folder; those that do not exist are left out).
std::vector<std::filesystem::path> importOrder(std::vector<std::filesystem::path> chosen);

// Files an import passes over: hidden ones and Office lock files ("~$").
bool passedOver(const std::filesystem::path& file);

// The folder import's type filter: the families' extension texts joined.
// A file is taken when its lower-cased extension occurs anywhere in it
// (so ".htm" files are taken with ".html").
bool typeFilterTakes(std::string_view filter, const std::filesystem::path& file);

// The file families a folder import offers, with the text each adds to
// the type filter, in the order the panel shows them.
struct TypeFamily {
    std::string_view caption;  // UTF-8
    std::string_view filter;
};
extern const std::vector<TypeFamily> kTypeFamilies;
// Every family's text: a folder import of every file type.
std::string allTypes();

// The file dialog's filters for choosing files (caption, patterns), the
// first one taking every importable type.
struct DialogFilter {
    std::string caption;   // UTF-8
    std::string patterns;  // "*.jpg;*.jpeg;..."
};
const std::vector<DialogFilter>& dialogFilters();

// The side folder of a saved web page ("page.files", "page_files").
bool isSideFolder(const std::filesystem::path& folder);

// Why a file is not taken (UTF-8).
inline constexpr const char* kNotRegularFile = "不是普通文件(设备、管道或套接字)";
inline constexpr const char* kLinkLeadsOut = "链接指向导入的文件夹之外";
inline constexpr const char* kBrokenLink = "链接指向的文件不存在";

// A folder walked for import, depth first, entries by name. `enter` is
// told each folder (the top one first) and returns false to stop; `file`
// each file taken, returning false to stop; `leave` each folder left.
// A folder reached again through a link is not entered twice. A link that
// leads out of the top folder is not followed, and a file of a type asked
// for that is no regular file (a device, a pipe) is not taken: `refused`
// is told either with the reason, returning false to stop.
struct FolderVisitor {
    std::function<bool(const std::filesystem::path& folder, int depth)> enter;
    std::function<bool(const std::filesystem::path& file)> file;
    std::function<void(const std::filesystem::path& folder)> leave;
    std::function<bool(const std::filesystem::path& entry, std::string_view reason)> refused;
};
// False when a visitor stopped the walk.
bool walkFolder(const std::filesystem::path& top, std::string_view typeFilter,
                const FolderVisitor& visitor);

}  // namespace qz::import
