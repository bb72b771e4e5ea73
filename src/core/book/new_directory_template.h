// The Book's new-Directory template: a file the Book names in its settings
// file beside it ("bookset.ini" in its side folder "<name>.files"), taken
// in as the Page of every Directory added while it exists.
#pragma once

#include <filesystem>
#include <optional>

#include "common/result.h"

namespace qz::store {

// The side folder of the Book at `book`: "<name>.files" beside it.
std::filesystem::path sideFolderOf(const std::filesystem::path& book);

// The template the Book at `book` names, when that file exists. A name
// relative to the Book's folder is taken from there.
std::optional<std::filesystem::path> newDirectoryTemplate(const std::filesystem::path& book);

// Names `file` (empty: none) as the Book's template; a file below the
// Book's folder is named relative to it, so that the two move together.
Status setNewDirectoryTemplate(const std::filesystem::path& book,
                               const std::filesystem::path& file);

}  // namespace qz::store
