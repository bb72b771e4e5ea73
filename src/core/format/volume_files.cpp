/*
 * Finds, identifies and reads the volume files of a Reader build. listVolumeFiles gathers paths
 * from a file list or from the single fallback name. isVolumeSignature accepts the fixed volume
 * signatures or the Book's own. readVolume opens a file, checks its signature, reads its
 * structure, and then asks the caller's check whether its upgrade password belongs to the Book.
 */
#include "format/volume_files.h"

#include <array>
#include <system_error>

#include "format/data_file.h"
#include "format/packed_folder.h"
#include "text/atomic_file.h"
#include "text/gbk_bytes.h"
#include "text/line_list.h"
#include "text/path_lookup.h"

namespace qz::store {
namespace {

namespace fs = std::filesystem;

std::optional<fs::path> findList(const fs::path& folder) {
    if (auto p = findNoCase(folder, "filelist.txt")) return p;
    if (auto data = findNoCase(folder, "data"))
        if (auto p = findNoCase(*data, "filelist.txt")) return p;
    return std::nullopt;
}

}  // namespace

std::vector<fs::path> listVolumeFiles(const fs::path& readerBuild) {
    std::vector<fs::path> out;
    const fs::path folder =
        readerBuild.parent_path().empty() ? fs::path(".") : readerBuild.parent_path();
    std::error_code ec;
    if (auto list = findList(folder)) {
        auto bytes = text::readWholeFile(*list, 1 << 20);
        // An unreadable list gives no volumes; the "-1.wsj" fallback is used only when no list is
        // found at all.
        if (!bytes) return out;
        const fs::path listFolder = list->parent_path();
        for (const std::string& raw : text::splitLines(*bytes)) {
            if (out.size() >= kMaxVolumes) break;
            std::string_view name = text::trim(raw);
            if (name.empty()) continue;
            // Names are resolved against the folder of the list itself, which may be "data".
            auto inside = confinedPath(listFolder, name);
            if (!inside) continue;
            auto found = findNoCase(inside->parent_path(), inside->filename().string());
            if (found && fs::is_regular_file(*found, ec)) out.push_back(*found);
        }
        return out;
    }
    std::string stem = readerBuild.stem().string();
    // For example, a build "reader.exe" looks for "reader-1.wsj".
    if (auto single = findNoCase(folder, stem + "-1.wsj");
        single && fs::is_regular_file(*single, ec))
        out.push_back(*single);
    return out;
}

bool isVolumeSignature(std::string_view sig, std::string_view bookSignature) {
    static constexpr std::array<std::string_view, 4> known = {"!!!qzdchina4!!@", "!!!qzdchina3!!@",
                                                              "!!!qzdchina2!!@", "!!!qzdchina!!!!"};
    for (auto k : known)
        if (sig == k) return true;
    if (bookSignature.empty()) return false;
    std::string own(bookSignature);
    // This is the Book's signature with its last character replaced, so for a Book signed "ABC!",
    // "ABC@" is accepted.
    own.back() = '@';
    return sig == own;
}

Result<Volume> readVolume(const fs::path& file, std::string_view bookSignature,
                          const UpgradePasswordCheck& passwordMatches) {
    auto f = DataFile::open(file, DataFile::Mode::Read);
    if (!f) return f.error();
    auto header = readHeader(*f, 0);
    if (!header) return header.error();
    if (!isVolumeSignature(header->signature(), bookSignature))
        return makeError(ErrorCode::NotVolume, file.string() + " is not a volume of this Book");
    auto view = readBookStructure(*f, 0, f->size());
    if (!view) return view.error();
    // A missing check counts as a mismatch. The signature was already tested before the whole
    // structure was read.
    if (!passwordMatches || !passwordMatches(view->settings))
        return makeError(ErrorCode::Password, file.string() + " belongs to another Book");
    return Volume{file, std::move(*view)};
}

std::string combinedTreeFileName(std::string_view bookId) {
    return "qz" + std::string(bookId) + ".sj";
}

}  // namespace qz::store
