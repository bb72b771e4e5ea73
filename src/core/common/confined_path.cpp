#include "common/confined_path.h"

#include <algorithm>
#include <string>
#include <system_error>

namespace qz {

namespace fs = std::filesystem;

namespace {

// Links followed at most, as the kernel does, before a path counts as a loop.
constexpr int kMostLinks = 40;

// `p` absolute with every link resolved, including a link whose target does
// not exist (yet): a file created through it lands where it points. nullopt
// when the path cannot be resolved (a loop, a name too long, no access).
std::optional<fs::path> resolved(const fs::path& p, int links) {
    std::error_code ec;
    const fs::path whole = fs::absolute(p, ec);
    if (ec) return std::nullopt;
    const fs::path relative = whole.relative_path();
    fs::path done = whole.root_path();  // holds no link
    for (auto it = relative.begin(); it != relative.end(); ++it) {
        if (it->empty() || *it == ".") continue;
        if (*it == "..") {
            done = done.parent_path();
            continue;
        }
        const fs::path next = done / *it;
        const fs::file_status st = fs::symlink_status(next, ec);
        if (st.type() == fs::file_type::not_found) {
            // Nothing below a missing name exists: the rest is plain names,
            // and climbing out of a missing folder fails on disk too.
            for (; it != relative.end(); ++it) {
                if (*it == "..") return std::nullopt;
                if (!it->empty() && *it != ".") done /= *it;
            }
            return done;
        }
        if (ec) return std::nullopt;
        if (st.type() == fs::file_type::symlink) {
            if (links >= kMostLinks) return std::nullopt;
            const fs::path to = fs::read_symlink(next, ec);
            if (ec) return std::nullopt;
            fs::path rest = to.is_absolute() ? to : done / to;
            for (++it; it != relative.end(); ++it) rest /= *it;
            return resolved(rest, links + 1);
        }
        done = next;
    }
    return done;
}

}  // namespace

bool isInside(const fs::path& p, const fs::path& root) {
    const auto cp = resolved(p, 0);
    const auto cr = resolved(root, 0);
    if (!cp || !cr) return false;
    return isInsideResolved(*cp, *cr);
}

std::optional<fs::path> resolvedPath(const fs::path& p) {
    return resolved(p, 0);
}

bool isInsideResolved(const fs::path& resolvedPath, const fs::path& root) {
    auto [r, q] = std::mismatch(root.begin(), root.end(), resolvedPath.begin(), resolvedPath.end());
    return r == root.end();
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
