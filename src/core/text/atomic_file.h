// Whole-file replacement that a concurrent reader never sees half done.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qz::text {

// Writes `bytes` to a temporary file beside `target`, flushes it to disk and
// renames it over `target`. On failure `target` is left as it was and the
// temporary file is removed. Creates the folder when missing.
bool writeFileAtomically(const std::filesystem::path& target, std::string_view bytes);

// Reads a whole file; nullopt when it cannot be opened or read. Files larger
// than `maxBytes` are refused rather than loaded.
std::optional<std::string> readWholeFile(const std::filesystem::path& path,
                                         std::size_t maxBytes = 64u << 20);

}  // namespace qz::text
