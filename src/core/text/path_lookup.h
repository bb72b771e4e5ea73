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

// `relative` below `base`, each of its names looked up as findNoCase does
// ("." skipped, ".." refused); an absolute `relative` is looked up from
// its root. nullopt when some part is missing.
std::optional<std::filesystem::path> resolveNoCase(const std::filesystem::path& base,
                                                   const std::filesystem::path& relative);

}  // namespace qz
