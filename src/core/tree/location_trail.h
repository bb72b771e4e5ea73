// The location trail above the Page ("当前位置："): the current Directory
// with up to four of its ancestors, and the program a Directory may run.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <vector>

#include "common/result.h"
#include "tree/directory_tree.h"

namespace qz::tree {

struct LocationTrail {
    // Ancestors shown (the nearest four at most, outermost first), then the
    // Directory itself.
    std::vector<std::size_t> items;
    std::optional<std::filesystem::path> runProgram;
};

// `showPath` lists the ancestors; `bookFolder` is where run programs live.
// (Kept name `gettreeml`.)
LocationTrail gettreeml(const DirectoryTree& tree, std::size_t index, bool showPath,
                        const std::filesystem::path& bookFolder);
inline LocationTrail locationTrail(const DirectoryTree& tree, std::size_t index, bool showPath,
                                   const std::filesystem::path& bookFolder) {
    return gettreeml(tree, index, showPath, bookFolder);
}

// The program of a Directory: in the folder that mirrors its path (its and
// its ancestors' names) below the Book's folder or its "data" folder, the
// file named by the first line of "file.txt", else the Directory's name +
// ".exe". Only files inside the Book's folder are returned.
std::optional<std::filesystem::path> runProgramFor(const DirectoryTree& tree, std::size_t index,
                                                   const std::filesystem::path& bookFolder);

// "61.目录文件路径": makes `program`, which must lie in the Directory's
// mirrored folder below the Book's folder, its program by writing that
// folder's "file.txt". Returns the file written.
Result<std::filesystem::path> storeRunProgram(const DirectoryTree& tree, std::size_t index,
                                              const std::filesystem::path& bookFolder,
                                              const std::filesystem::path& program);

}  // namespace qz::tree
