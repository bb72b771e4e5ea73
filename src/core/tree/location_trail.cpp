#include "tree/location_trail.h"

#include <algorithm>
#include <system_error>

#include "format/packed_folder.h"
#include "text/atomic_file.h"
#include "text/gbk_bytes.h"
#include "text/gbk_codec.h"
#include "text/line_list.h"
#include "text/path_lookup.h"

namespace qz::tree {

namespace fs = std::filesystem;

LocationTrail gettreeml(const DirectoryTree& tree, std::size_t index, bool showPath,
                        const fs::path& bookFolder) {
    LocationTrail trail;
    if (index >= tree.size()) return trail;
    if (showPath) {
        auto up = tree.ancestors(index);
        if (up.size() > 4) up.resize(4);
        trail.items.assign(up.rbegin(), up.rend());
    }
    trail.items.push_back(index);
    trail.runProgram = runProgramFor(tree, index, bookFolder);
    return trail;
}

std::optional<fs::path> runProgramFor(const DirectoryTree& tree, std::size_t index,
                                      const fs::path& bookFolder) {
    if (index >= tree.size() || bookFolder.empty()) return std::nullopt;
    std::string mirror;  // GBK, "\"-separated, root first
    auto up = tree.ancestors(index);
    for (auto it = up.rbegin(); it != up.rend(); ++it) mirror += tree[*it].name + "\\";
    mirror += tree[index].name;

    std::error_code ec;
    std::vector<fs::path> bases = {bookFolder};
    if (auto data = findNoCase(bookFolder, "data")) bases.push_back(*data);
    for (const fs::path& base : bases) {
        auto folder = store::confinedPath(base, mirror);
        if (!folder || !fs::is_directory(*folder, ec)) continue;
        if (auto list = findNoCase(*folder, "file.txt")) {
            auto bytes = text::readWholeFile(*list, 64 * 1024);
            if (bytes) {
                auto lines = text::splitLines(*bytes);
                if (!lines.empty()) {
                    auto target = store::confinedPath(*folder, text::trim(lines.front()));
                    if (target && fs::is_regular_file(*target, ec)) return target;
                }
            }
        }
        auto exeName = text::gbkToUtf8Lossy(tree[index].name) + ".exe";
        if (auto exe = findNoCase(*folder, exeName); exe && fs::is_regular_file(*exe, ec)) {
            if (store::confinedPath(bookFolder,
                                    text::pathToGbk(exe->lexically_relative(bookFolder)).text))
                return exe;
        }
    }
    return std::nullopt;
}

}  // namespace qz::tree
