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

std::string confinedFileName(std::string_view utf8) {
    std::string out;
    for (char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        out += (c == '/' || c == '\\' || c == ':' || u < 32 || u == 127) ? '_' : c;
    }
    if (out.find_first_not_of('.') == std::string::npos) return "_" + out;
    std::string stem = out.substr(0, out.find('.'));
    for (char& c : stem)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    static constexpr std::string_view kDevices[] = {"con", "prn", "aux", "nul"};
    bool device = std::find(std::begin(kDevices), std::end(kDevices), stem) != std::end(kDevices);
    if (stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) &&
        stem[3] >= '1' && stem[3] <= '9')
        device = true;
    return device ? "_" + out : out;
}

}  // namespace qz
