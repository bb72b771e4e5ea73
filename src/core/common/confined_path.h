// Names that come from outside (a Book, a packed folder, an Attachment, an
// ini file) never lead out of the folder they are meant for.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace qz {

// The path below `target` that a relative name (UTF-8, "\" or "/"
// separated) denotes; nullopt when it is absolute (also in the Windows
// drive and UNC forms), climbs with "..", holds a NUL, or resolves outside
// `target` (through a link, say).
std::optional<std::filesystem::path> confinedPath(const std::filesystem::path& target,
                                                  std::string_view relativeUtf8);

// True when `p`, links resolved, lies at or below `root`.
bool isInside(const std::filesystem::path& p, const std::filesystem::path& root);

}  // namespace qz
