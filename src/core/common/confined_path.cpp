#include "common/confined_path.h"

#include <algorithm>
#include <string>
#include <system_error>

namespace qz {

namespace fs = std::filesystem;

bool isInside(const fs::path& p, const fs::path& root) {
    std::error_code ec;
    fs::path cp = fs::weakly_canonical(p, ec);
    if (ec) return false;
    fs::path cr = fs::weakly_canonical(root, ec);
    if (ec) return false;
    auto [r, q] = std::mismatch(cr.begin(), cr.end(), cp.begin(), cp.end());
    return r == cr.end();
}

std::optional<fs::path> confinedPath(const fs::path& target, std::string_view relativeUtf8) {
    if (relativeUtf8.find('\0') != std::string_view::npos) return std::nullopt;
    std::string name(relativeUtf8);
    std::replace(name.begin(), name.end(), '\\', '/');
    if (name.empty()) return target;
    if (name.front() == '/' || (name.size() >= 2 && name[1] == ':')) return std::nullopt;
    fs::path joined = target;
    for (const auto& part : fs::path(std::u8string(name.begin(), name.end()))) {
        if (part == "..") return std::nullopt;
        if (part.empty() || part == ".") continue;
        joined /= part;
    }
    if (!isInside(joined, target)) return std::nullopt;
    return joined;
}

}  // namespace qz
