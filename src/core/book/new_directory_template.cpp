/*
 * Stores and looks up the Book's new-Directory template as one GBK key in an INI file inside the
 * Book's side folder. newDirectoryTemplate resolves the stored name against the Book's folder and
 * returns it only while a regular file is there. setNewDirectoryTemplate stores a relative name
 * when the file lies below that folder, or removes the key when given an empty path.
 */
#include "book/new_directory_template.h"

#include "text/gbk_codec.h"
#include "text/ini_file.h"

namespace qz::store {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSection = "bookset";
constexpr const char* kKey = "newmlfile";

fs::path settingsFileOf(const fs::path& book) {
    return sideFolderOf(book) / "bookset.ini";
}

}  // namespace

fs::path sideFolderOf(const fs::path& book) {
    // For example, /books/a.qz gives /books/a.files, since only the stem is kept.
    return book.parent_path() / (book.stem().string() + ".files");
}

std::optional<fs::path> newDirectoryTemplate(const fs::path& book) {
    // An unsaved Book has an empty path and so no side folder or template.
    if (book.empty()) return std::nullopt;
    const auto named = text::IniFile::load(settingsFileOf(book)).value(kSection, kKey);
    // A missing key and an empty value both mean none. So do a name that does not decode from GBK
    // and a file that is no longer regular.
    if (!named || named->empty()) return std::nullopt;
    const auto utf8 = text::gbkToUtf8(*named);
    if (!utf8.ok) return std::nullopt;
    fs::path file = fs::path(utf8.text);
    if (file.is_relative()) file = book.parent_path() / file;
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return std::nullopt;
    return file;
}

Status setNewDirectoryTemplate(const fs::path& book, const fs::path& file) {
    if (book.empty()) return makeError(ErrorCode::Refused, "请先保存文件!");
    fs::path named = file;
    if (!file.empty()) {
        const fs::path rel =
            file.lexically_normal().lexically_relative(book.parent_path().lexically_normal());
        // This test is lexical only. For a Book in /b, /b/sub/t.txt becomes sub/t.txt, while
        // /c/t.txt gives ../c/t.txt, whose first part is .., so the absolute path is kept; an
        // empty result also keeps it.
        if (!rel.empty() && *rel.begin() != "..") named = rel;
    }
    const auto gbk = text::utf8ToGbk(named.string());
    if (!gbk.ok) return makeError(ErrorCode::Refused, "文件名含有不能保存的字符!");
    const fs::path ini = settingsFileOf(book);
    std::error_code ec;
    // Creates the side folder in case this is the Book's first setting.
    fs::create_directories(ini.parent_path(), ec);
    // Loads the existing file so its other keys are written back along with this one.
    auto settings = text::IniFile::load(ini);
    if (named.empty())
        settings.removeKey(kSection, kKey);
    else
        settings.setValue(kSection, kKey, gbk.text);
    if (!settings.save(ini)) return makeError(ErrorCode::Io, "cannot write " + ini.string());
    return Ok{};
}

}  // namespace qz::store
