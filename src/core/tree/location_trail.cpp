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

namespace {

// The folder path that mirrors a Directory's place: its ancestors' names
// and its own, root first, "\\"-separated GBK as stored names are.
std::string mirrorOf(const DirectoryTree& tree, std::size_t index) {
    std::string mirror;
    auto up = tree.ancestors(index);
    for (auto it = up.rbegin(); it != up.rend(); ++it) mirror += tree[*it].name + "\\";
    return mirror + tree[index].name;
}

}  // namespace

std::optional<fs::path> runProgramFor(const DirectoryTree& tree, std::size_t index,
                                      const fs::path& bookFolder) {
    if (index >= tree.size() || bookFolder.empty()) return std::nullopt;
    const std::string mirror = mirrorOf(tree, index);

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

Result<fs::path> storeRunProgram(const DirectoryTree& tree, std::size_t index,
                                 const fs::path& bookFolder, const fs::path& program) {
    if (index >= tree.size()) return makeError(ErrorCode::Index, "no such Directory");
    // The folder is the Book's: a Book never saved has none yet.
    if (bookFolder.empty()) return makeError(ErrorCode::Empty, "请先保存文件!");
    auto folder = store::confinedPath(bookFolder, mirrorOf(tree, index));
    if (!folder) return makeError(ErrorCode::Refused, "目录名不能用作文件夹名!");
    // The program must lie in that folder (or below): "file.txt" names it
    // relative to the folder, and only files inside it are run.
    std::error_code ec;
    // Both with links resolved, so that a spelling of the same place counts.
    const fs::path absolute = fs::weakly_canonical(fs::absolute(program, ec), ec);
    const fs::path relative = absolute.lexically_relative(fs::weakly_canonical(*folder, ec));
    if (relative.empty() || *relative.begin() == ".." || !fs::is_regular_file(absolute, ec))
        return makeError(ErrorCode::Refused,
                         "运行的程序文件必须放在文件夹" + folder->string() + "中!");
    fs::create_directories(*folder, ec);
    auto name = text::pathToGbk(relative);
    std::replace(name.text.begin(), name.text.end(), '/', '\\');  // as Windows writes it
    if (!name.ok || !text::writeFileAtomically(*folder / "file.txt", name.text + "\r\n"))
        return makeError(ErrorCode::Write, "cannot write " + (*folder / "file.txt").string());
    return *folder / "file.txt";
}

}  // namespace qz::tree
