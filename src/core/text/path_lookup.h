// Books made on Windows name files without regard to case: these look a
// name up the same way on a case-sensitive file system.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace qz {

// The entry of `folder` whose name equals `name` ignoring ASCII case (an
// exact match first); nullopt when there is none.
std::optional<std::filesystem::path> findNoCase(const std::filesystem::path& folder,
                                                std::string_view name);

}  // namespace qz
