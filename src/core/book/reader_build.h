// A Reader build: the reader program with the Book behind it and the
// footer that tells the program where its Book starts. Started, the
// program finds the footer and opens its Book in the open mode written
// there. The target is replaced only once the build is complete: an old
// build stays runnable when this one fails or is stopped.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "book/open_book.h"
#include "common/progress.h"
#include "format/build_info.h"

namespace qz::store {

struct ReaderBuild {
    // The program (of a build, only its program part is taken).
    std::filesystem::path reader;
    std::filesystem::path target;
    // How the build opens its Book: browse (reading) or normal (editable).
    OpenMode openMode = OpenMode::Browse;
    // Only this main-tree Directory and its descendants; the whole Book
    // when not given.
    std::optional<std::size_t> directory;
    // Version strings and icon the build carries.
    BuildInfo info;
};

// Room a build needs beyond the Book's items.
inline constexpr std::uint64_t kBuildSpareBytes = 31457280;  // 30 MiB

// Builds `request.target` from the open Book, which stays open as it was
// (its own open mode included). Messages of the refusals go through the
// Book's prompter.
Status buildReader(OpenBook& book, const ReaderBuild& request, Progress* progress = nullptr);

// The bytes a build of the Book may take: the items of every Directory
// plus kBuildSpareBytes.
std::uint64_t buildSpaceNeeded(const tree::BookTree& tree);

// Directories a page-turning build can turn through, counted in tree
// order up to 5 (a rich-text Page of more than 30 bytes answers 6).
int countPageable(const tree::BookTree& tree);
inline constexpr int kFewestPageable = 5;

// Where the build for one imported file goes: "data/" under the program's
// folder, named after the file ("NAME.exe"; "NAME_y1.exe" for an .exe).
std::filesystem::path buildForImportedFile(const std::filesystem::path& programFolder,
                                           const std::filesystem::path& importedFile);

// The version strings a build carries unless the author set others: the
// Book's title (GBK) as its name and description, the target's file name,
// and this program's version.
BuildInfo defaultBuildInfo(std::string_view title, const std::filesystem::path& target);

// The icon a build takes from `file`: image `image` (1-based) of an icon
// file, or the icon another Reader build carries. Missing when the file
// has none; check iconFits() before use.
Result<std::vector<std::uint8_t>> loadBuildIcon(const std::filesystem::path& file, int image = 1);

// Messages.
namespace msg {
inline constexpr const char* kTargetBusy =
    "该文件已打开或正被使用或属性是只读或不可写！请另存一文件!";
inline constexpr const char* kNoRoomSuffix = "盘空间不足!!!，请另存其它盘!";
inline constexpr const char* kCopyFailedSuffix = "盘空间不足!或文件已打开!";
inline constexpr const char* kTooFewPageable = "可以翻页的图片或文本目录数太少，请再导入些图片";
inline constexpr const char* kNothingToSave = "没有数据可保存!";
inline constexpr const char* kBuilt = "成功生成EXE文件!!!";
inline constexpr const char* kIconTooLarge = "导入的图标太大，请改变大小或颜色后再导入!";
}  // namespace msg

}  // namespace qz::store
