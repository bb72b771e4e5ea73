/*
 * Finds files whose names differ only in ASCII case from the name asked for: findNoCase scans one
 * folder, and resolveNoCase applies it to each part of a path in turn.
 */
#include "text/path_lookup.h"

#include <system_error>

#include "text/gbk_bytes.h"

namespace qz {

std::optional<std::filesystem::path> findNoCase(const std::filesystem::path& folder,
                                                std::string_view name) {
    std::error_code ec;
    std::filesystem::path exact = folder / std::filesystem::path(std::string(name));
    // An exact match needs no folder scan; a folder that cannot be listed leaves the loop empty
    // and gives nullopt.
    if (std::filesystem::exists(exact, ec)) return exact;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
        // File names here are UTF-8; folding ASCII letters only is enough
        // for the names the program itself gives its files.
        if (text::lowerAscii(e.path().filename().string()) == text::lowerAscii(name))
            return e.path();
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> resolveNoCase(const std::filesystem::path& base,
                                                   const std::filesystem::path& relative) {
    std::filesystem::path at = relative.is_absolute() ? relative.root_path() : base;
    for (const auto& part : relative.relative_path()) {
        const std::string name = part.string();
        // A trailing separator yields an empty part, skipped like "."; "Pages/Index.TXT" would
        // match "pages" first, then "index.txt" inside it.
        if (name.empty() || name == ".") continue;
        if (name == "..") return std::nullopt;
        auto next = findNoCase(at, name);
        if (!next) return std::nullopt;
        at = *next;
    }
    return at;
}

}  // namespace qz
