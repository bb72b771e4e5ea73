#include "pages/link_files.h"

#include <utility>
#include <vector>

#include "text/path_lookup.h"

namespace qz::pages {

namespace fs = std::filesystem;

bool isWebAddress(std::string_view target) {
    return target.find("http://www.") != std::string_view::npos ||
           target.find("://") != std::string_view::npos;
}

namespace {

// "\\" between names and "%20" for a blank, as Windows links write them.
std::string writtenPath(std::string_view target) {
    std::string written;
    written.reserve(target.size());
    for (std::size_t i = 0; i < target.size(); ++i) {
        if (target.compare(i, 3, "%20") == 0) {
            written.push_back(' ');
            i += 2;
        } else {
            written.push_back(target[i] == '\\' ? '/' : target[i]);
        }
    }
    return written;
}

}  // namespace

std::optional<fs::path> linkedFolder(std::string_view target, const LinkPlaces& at) {
    if (target.empty() || isWebAddress(target)) return std::nullopt;
    const fs::path path(writtenPath(target));
    std::error_code ec;
    std::vector<fs::path> bases;
    if (path.is_absolute())
        bases.push_back(path.root_path());
    else
        bases = {at.bookFolder, at.programFolder};
    for (const auto& base : bases) {
        if (base.empty()) continue;
        // resolveNoCase refuses "..": a relative name stays below its base.
        auto found = resolveNoCase(base, path.is_absolute() ? path.relative_path() : path);
        if (found && fs::is_directory(*found, ec)) return found;
    }
    return std::nullopt;
}

std::optional<fs::path> getexistsfile(std::string_view target, std::string_view subFolder,
                                      const LinkPlaces& at) {
    if (target.empty() || isWebAddress(target)) return std::nullopt;
    const fs::path path(writtenPath(target));
    const fs::path name = path.filename();
    const fs::path sub(subFolder);

    // (base, relative) pairs in the order they are tried; a place not known
    // (an empty base) is skipped. The path as written is taken from the
    // current folder, or from the root when absolute.
    std::error_code ec;
    std::vector<std::pair<fs::path, fs::path>> tries = {
        {path.is_absolute() ? path.root_path() : fs::current_path(ec), path},
        {at.bookFolder, path},
        {at.programFolder, name},
        {at.programFolder, sub / name},
        {at.importFolder, name},
        {at.programFolder, path},
        {at.programFolder, sub / path},
        {at.bookFolder, name},
        {at.bookFolder, sub / name},
        {at.bookFolder, fs::path("data") / path},
    };
    // A path into a work folder of the program, as another machine had it.
    if (!at.workRoot.empty() && path.is_absolute()) {
        const auto below = path.lexically_relative(at.workRoot);
        if (!below.empty() && *below.begin() != "..") tries.push_back({at.programFolder, below});
    }
    for (const auto& [base, relative] : tries) {
        if (base.empty() || (relative.is_absolute() && &relative != &tries.front().second))
            continue;
        if (auto found = resolveNoCase(base, relative); found && fs::is_regular_file(*found, ec))
            return found;
    }
    return std::nullopt;
}

std::vector<std::string> linkParameters(std::string_view text) {
    std::vector<std::string> out;
    std::string arg;
    bool quoted = false, any = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (any) out.push_back(std::exchange(arg, {}));
            any = false;
        } else {
            arg += c;
            any = true;
        }
    }
    if (any) out.push_back(arg);
    return out;
}

}  // namespace qz::pages
