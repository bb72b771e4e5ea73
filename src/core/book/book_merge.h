// Merging another Book file into the open Book ("合并导入qzd文件"), and its
// paste mode, which brings in Directories copied in another instance or
// from another Book (a small Book file handed over through the work root).
//
// The other Book is outside input: it is opened read-only like any Book
// (its header, checksums and layout checked), then read whole, every item
// decoded where its own record says it lies, before anything of the open
// Book changes. Items are taken one Directory at a time from where each
// record points, so a Book with gaps or areas out of the usual order
// merges the same. The items go to the session files; the tree gets the
// Directories only once every one of them is stored, so a failed merge
// leaves the open Book as it was (its session files may have grown by
// bytes nothing points at). A GUID that clashes with one of the open Book
// is made new, so links and bookmarks keep finding one Directory each.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "book/open_book.h"
#include "common/progress.h"
#include "common/result.h"
#include "tree/tree_editor.h"

namespace qz::store {

enum class MergeMode { Import = 0, Paste = 1 };

struct MergeOutcome {
    std::size_t first = 0;  // main-tree index of the first merged Directory
    std::size_t count = 0;  // how many Directories came
    std::size_t newGuids = 0;
};

// What a merge stored in the session files, before the tree takes it.
struct PreparedMerge {
    std::vector<tree::TreeNode> nodes;  // the other Book's main tree, items stored here
    std::vector<std::string> guids;     // their GUIDs in the other Book
    std::string annotations;            // the other Book's (GBK)
};

// Merges the Book file at `other` into `book`: after the last top-level
// Directory (Import), or before main-tree Directory `before` (Paste; none:
// last). Refusals are told to the user through the Book's prompter.
// The same as prepareMerge then commitMerge.
Result<MergeOutcome> mergeBook(OpenBook& book, tree::TreeEditor& editor,
                               const std::filesystem::path& other, MergeMode mode,
                               std::optional<std::size_t> before = std::nullopt,
                               Progress* progress = nullptr);
// The checks, the other Book read whole and its items appended to the
// session files; the tree is not touched, so this may run on a worker
// while nothing else changes the Book.
Result<PreparedMerge> prepareMerge(OpenBook& book, tree::TreeEditor& editor,
                                   const std::filesystem::path& other, MergeMode mode,
                                   Progress* progress = nullptr);
// The prepared Directories put into the tree (GUIDs that clash made new).
Result<MergeOutcome> commitMerge(OpenBook& book, tree::TreeEditor& editor, PreparedMerge prepared,
                                 MergeMode mode, std::optional<std::size_t> before);

// The hand-off file of "复制目录" in the work root, shared by every running
// instance: a small Book of the copied sub-tree.
std::filesystem::path copyHandOffFile(const std::filesystem::path& workRoot);

namespace msg {
inline constexpr const char* kMergeReadingMode = "当前文件要处于可修改模式下才可添加另一文件!";
inline constexpr const char* kMergeOldVersion =
    "被添加的文件是7.3.1以下版本的，请先打开重新保存后，再合并导入!";
inline constexpr const char* kMergeBadFormat = "被添加文件的格式不对或被修改过!";
inline constexpr const char* kMergeOpenMode = "被添加的文件必须是普通打开模式";
inline constexpr const char* kMergePasswords = "被添加的文件打开密码和修改密码必须为空!";
inline constexpr const char* kMergeTooLarge = "合并的文件超过2G，不能进行合并!";
}  // namespace msg

}  // namespace qz::store
