/*
 * Stages a Book's opening and closing screens in a folder under the fixed stems "qdfile" and
 * "qdfile2", with the extension of their kind. One table maps each extension to its kind byte, and
 * all four functions read it. screenKind and screenFileName translate between the two. stageScreen
 * clears a screen's staged files before writing text or copying the chosen file, together with a
 * web page's side folder. stagedScreen reports the first staged file it finds.
 */
#include "book/screen_files.h"

#include <array>

#include "text/atomic_file.h"
#include "text/gbk_bytes.h"

namespace qz::store {
namespace fs = std::filesystem;
namespace {

// Kind 2 has no entry, so screenFileName gives nothing for it. The table order also decides which
// file stagedScreen returns when several are staged.
constexpr std::array<std::pair<const char*, std::uint8_t>, 6> kKinds = {
    {{".bmp", 0}, {".jpg", 1}, {".gif", 3}, {".txt", 4}, {".swf", 5}, {".htm", 6}}};

std::string stem(Screen which) {
    return which == Screen::Opening ? "qdfile" : "qdfile2";
}

// Folds the long spellings into the table's, so "Photo.JPEG" becomes ".jpg", kind 1, and is staged
// as "qdfile.jpg".
std::string lowerExtension(const fs::path& file) {
    std::string e = text::lowerAscii(file.extension().string());
    if (e == ".jpeg") e = ".jpg";
    if (e == ".html") e = ".htm";
    return e;
}

}  // namespace

fs::path screenFolder(const fs::path& sessionFolder) {
    return sessionFolder / "inifile";
}

std::optional<std::uint8_t> screenKind(const fs::path& file) {
    const std::string e = lowerExtension(file);
    for (auto [ext, kind] : kKinds)
        if (e == ext) return kind;
    return std::nullopt;
}

std::optional<std::string> screenFileName(Screen which, std::uint8_t kind) {
    for (auto [ext, k] : kKinds)
        if (k == kind) return stem(which) + ext;
    return std::nullopt;
}

Status stageScreen(const fs::path& folder, Screen which, const ScreenChoice& choice) {
    using Kind = ScreenChoice::Kind;
    if (choice.kind == Kind::None) return Ok{};
    // Blank text, like None, returns before anything is removed, so the staged screen is kept.
    if (choice.kind == Kind::Text && text::trim(choice.text).empty()) return Ok{};
    std::error_code ec;
    const std::string ext = choice.kind == Kind::Text ? ".txt" : lowerExtension(choice.file);
    // A ".txt" file is refused although the table knows the extension; a text screen comes only as
    // Kind::Text.
    if (choice.kind == Kind::File && (!screenKind(choice.file) || ext == ".txt"))
        return makeError(ErrorCode::Format, "not a screen file: " + choice.file.string());
    fs::create_directories(folder, ec);
    const fs::path target = folder / (stem(which) + ext);
    // The chosen file may be the staged one itself: it stays.
    const bool same = choice.kind == Kind::File && fs::equivalent(choice.file, target, ec);
    for (auto [other, kind] : kKinds) {
        const fs::path old = folder / (stem(which) + other);
        if (same && old == target) continue;
        // A missing variant only sets `ec`, which is ignored.
        fs::remove(old, ec);
    }
    if (choice.kind == Kind::Text) {
        if (!text::writeFileAtomically(target, choice.text))
            return makeError(ErrorCode::Write, "cannot write " + target.string());
        return Ok{};
    }
    if (same) return Ok{};
    if (!fs::copy_file(choice.file, target, fs::copy_options::overwrite_existing, ec))
        return makeError(ErrorCode::Write, "cannot copy " + choice.file.string());
    if (ext == ".htm") {
        // The page's pictures: its side folder, under the name the page
        // refers to.
        for (const char* suffix : {".files", "_files"}) {
            const fs::path side =
                choice.file.parent_path() / (choice.file.stem().string() + suffix);
            if (fs::is_directory(side, ec)) {
                fs::copy(side, folder / side.filename(),
                         fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
                break;
            }
        }
    }
    return Ok{};
}

std::optional<fs::path> stagedScreen(const fs::path& folder, Screen which) {
    std::error_code ec;
    for (auto [ext, kind] : kKinds) {
        const fs::path f = folder / (stem(which) + ext);
        // An empty file does not count as staged.
        if (fs::is_regular_file(f, ec) && fs::file_size(f, ec) > 0) return f;
    }
    return std::nullopt;
}

}  // namespace qz::store
