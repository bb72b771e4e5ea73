#include "text/path_lookup.h"

#include <system_error>

#include "text/gbk_bytes.h"

namespace qz {

std::optional<std::filesystem::path> findNoCase(const std::filesystem::path& folder,
                                                std::string_view name) {
    std::error_code ec;
    std::filesystem::path exact = folder / std::filesystem::path(std::string(name));
    if (std::filesystem::exists(exact, ec)) return exact;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
        // File names here are UTF-8; folding ASCII letters only is enough
        // for the names the program itself gives its files.
        if (text::lowerAscii(e.path().filename().string()) == text::lowerAscii(name))
            return e.path();
    }
    return std::nullopt;
}

}  // namespace qz
