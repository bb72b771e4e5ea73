// Names that come from outside (a Book, a packed folder, an Attachment, an
// ini file) never lead out of the folder they are meant for.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qz {

// The path below `target` that a relative name (UTF-8, "\" or "/"
// separated) denotes; nullopt when it is absolute (also in the Windows
// drive and UNC forms), climbs with "..", holds a NUL, or resolves outside
// `target` (through a link, say).
std::optional<std::filesystem::path> confinedPath(const std::filesystem::path& target,
                                                  std::string_view relativeUtf8);

// A name from outside made a plain file name: separators, drive colons and
// control characters become "_", a name of dots or none becomes "_", and
// a device name of Windows ("con", "nul.txt") gets a "_" in front.
std::string confinedFileName(std::string_view utf8);

// True when `p`, links resolved, lies at or below `root`. A link counts
// where it points even when nothing is there yet; a path that cannot be
// resolved (a loop of links, a name too long) lies nowhere.
bool isInside(const std::filesystem::path& p, const std::filesystem::path& root);

// `p` absolute with every link resolved as isInside sees it (a link counts
// where it points even when nothing is there yet); nullopt when it cannot
// be resolved. Two resolved paths compare by their leading names.
std::optional<std::filesystem::path> resolvedPath(const std::filesystem::path& p);
bool isInsideResolved(const std::filesystem::path& resolved, const std::filesystem::path& root);

}  // namespace qz
