// A Directory's own password, which hides its Page (and, on request, its
// sub-Directories' Pages) until it is typed.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "common/prompter.h"
#include "common/result.h"
#include "format/change_state.h"
#include "tree/book_tree.h"

namespace qz::tree {

// `showmlmm`'s lookup: the Directory whose password guards absolute
// Directory `index` (itself, or for a covered one its nearest protected
// ancestor); nullopt when nothing guards it.
std::optional<std::size_t> passwordProtector(const BookTree& t, std::size_t index);

// Whether `typedUtf8` opens Directory `protector` (absolute).
bool directoryPasswordMatches(const BookTree& t, std::size_t protector, std::string_view typedUtf8);

struct DirectoryPasswordChange {
    std::string oldUtf8{}, newUtf8{}, confirmUtf8{};
    bool subtree = false;  // "子目录设置使用相同的密码"
    // "设置的密码保存到文件": the file the line "title:password" is added
    // to (created readable by the user only); none when not asked for.
    std::optional<std::filesystem::path> noteFile{};
};

// Sets (or, with an empty new password, removes) the password of main-tree
// Directory `index`; an existing one must be given right first.
Status setDirectoryPassword(BookTree& t, std::size_t index, const DirectoryPasswordChange& c,
                            Prompter& prompter, store::ChangeMarker state);

}  // namespace qz::tree
