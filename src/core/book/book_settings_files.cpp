/*
 * Moves the Book settings file and its folder between the Book's packed section and the open
 * Book's session folder, and edits the about pictures the settings file names. takeBookSettings
 * unpacks the section into a scratch folder and renames the two entries into the session, but only
 * while the session holds neither. packBookSettings goes the other way for a save, building the
 * section in a scratch file that it reads back and then removes. The picture helpers read and
 * write the "wspic" section of the settings file and keep the picture files in the about folder.
 */
#include "book/book_settings_files.h"

#include "book/open_book.h"
#include "book/save_writer.h"
#include "format/book_settings.h"
#include "format/packed_folder.h"
#include "text/gbk_codec.h"
#include "text/ini_file.h"

namespace qz::store {

namespace fs = std::filesystem;

namespace {
// Texts and a few small pictures: a section that unpacks to more is not
// one a settings window made.
constexpr std::uint64_t kLargestBookSettings = 64u << 20;
}  // namespace

fs::path bookSettingsFile(const fs::path& sessionFolder) {
    return sessionFolder / kBookSettingsFileName;
}

fs::path bookSettingsFolder(const fs::path& sessionFolder) {
    return sessionFolder / (std::string(kBookSettingsFileName) + ".files");
}

fs::path aboutFolder(const fs::path& sessionFolder) {
    return bookSettingsFolder(sessionFolder) / "about";
}

bool holdsBookSettings(const fs::path& sessionFolder) {
    // With an empty folder the paths would be relative to the working directory, so an empty
    // folder counts as holding nothing.
    if (sessionFolder.empty()) return false;
    std::error_code ec;
    return fs::is_regular_file(bookSettingsFile(sessionFolder), ec) ||
           fs::is_directory(bookSettingsFolder(sessionFolder), ec);
}

Result<std::optional<std::vector<std::uint8_t>>> packBookSettings(const fs::path& sessionFolder) {
    if (!holdsBookSettings(sessionFolder)) return std::optional<std::vector<std::uint8_t>>{};
    std::error_code ec;
    const fs::path file = bookSettingsFile(sessionFolder);
    const fs::path folder = bookSettingsFolder(sessionFolder);
    std::optional<fs::path> mainFile, side;
    if (fs::is_regular_file(file, ec)) mainFile = file;
    if (fs::is_directory(folder, ec)) side = folder;
    // The name is removed first so that no bytes from an earlier pack can remain in the scratch
    // file that is read back.
    const fs::path scratch = sessionFolder / "bookset-packed.bin";
    fs::remove(scratch, ec);
    auto out = DataFile::open(scratch, DataFile::Mode::ReadWrite);
    if (!out) return out.error();
    Result<std::uint64_t> written = writePackedFolder(*out, mainFile, side);
    std::vector<std::uint8_t> bytes;
    if (written) {
        // The whole scratch file is the section, so its size gives the buffer length; a failed
        // read turns the result into an Io error but still lets the cleanup below run.
        bytes.resize(static_cast<std::size_t>(out->size()));
        if (!out->readAt(0, bytes))
            written = makeError(ErrorCode::Io, "cannot read " + scratch.string());
    }
    *out = DataFile();
    fs::remove(scratch, ec);
    // Errors are returned only after the cleanup has been attempted.
    if (!written) return written.error();
    return std::optional<std::vector<std::uint8_t>>{std::move(bytes)};
}

std::optional<fs::path> aboutPicture(const fs::path& sessionFolder, std::string_view key) {
    const auto name = confinedName(
        text::iniReadString(bookSettingsFile(sessionFolder), "wspic", std::string(key), ""));
    if (!name) return std::nullopt;
    std::error_code ec;
    // Written by this program (a path) or by another (GBK).
    for (const fs::path& candidate : {aboutFolder(sessionFolder) / fs::path(*name),
                                      aboutFolder(sessionFolder) / text::gbkToPath(*name)})
        if (fs::is_regular_file(candidate, ec)) return candidate;
    return std::nullopt;
}

Status setAboutPicture(const fs::path& sessionFolder, std::string_view key,
                       const fs::path& source) {
    // Only "aboutpic1" gets the shorter list and the "btpic" name; any other key is handled as the
    // logo, whatever its text.
    const bool banner = key == "aboutpic1";
    std::string ext = source.extension().string();
    // The extension is lower-cased for ASCII letters only, so "PIC.JPG" passes as ".jpg" and the
    // banner is stored as "btpic.jpg".
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // Traced for ".ico": the banner gets (true || ...) and is refused, while the logo gets (false
    // || false) and passes.
    if (ext != ".jpg" && ext != ".jpeg" && ext != ".gif" && ext != ".bmp" &&
        (banner || ext != ".ico"))
        return makeError(ErrorCode::Refused, "not a picture: " + source.string());
    std::error_code ec;
    if (!fs::is_regular_file(source, ec))
        return makeError(ErrorCode::Missing, "cannot read " + source.string());
    // The old picture goes first because its extension may differ from the new one's, and
    // "btpic.gif" would otherwise stay beside a new "btpic.jpg".
    clearAboutPicture(sessionFolder, key);
    const std::string name = std::string(banner ? "btpic" : "aboutpic2") + ext;
    fs::create_directories(aboutFolder(sessionFolder), ec);
    fs::copy_file(source, aboutFolder(sessionFolder) / name, fs::copy_options::overwrite_existing,
                  ec);
    if (ec) return makeError(ErrorCode::Write, "cannot copy " + source.string());
    // The value is relative and uses a backslash, so it names the place inside the settings folder
    // and not this session's path.
    if (!text::iniWriteString(bookSettingsFile(sessionFolder), "wspic", key, "about\\" + name))
        return makeError(ErrorCode::Write, "cannot write the Book settings file");
    return Ok{};
}

// When the settings file is absent it is not written, so clearing never creates it; a failed
// removal or write is ignored.
void clearAboutPicture(const fs::path& sessionFolder, std::string_view key) {
    std::error_code ec;
    if (auto old = aboutPicture(sessionFolder, key)) fs::remove(*old, ec);
    if (fs::exists(bookSettingsFile(sessionFolder), ec))
        (void)text::iniWriteString(bookSettingsFile(sessionFolder), "wspic", key, "");
}

Status OpenBook::takeBookSettings() const {
    const fs::path session = session_.folder();
    if (session.empty()) return makeError(ErrorCode::State, "the Book has no session folder");
    // Nothing is taken when the session already holds either entry, when the Book is not open, or
    // when it has no section.
    if (holdsBookSettings(session) || !open_ || !layout_.bookSettings.present()) return Ok{};
    // Unpacked apart, so that a name in the section can reach nothing of
    // the session but the two entries taken from it.
    const fs::path scratch = session / "bookset-taken";
    std::error_code ec;
    fs::remove_all(scratch, ec);
    auto unpacked = readPackedFolder(*file_, layout_.bookSettings.start,
                                     layout_.bookSettings.length, scratch, kLargestBookSettings);
    Status st = Ok{};
    if (!unpacked) {
        st = unpacked.error();
    } else {
        const fs::path file = bookSettingsFile(scratch), folder = bookSettingsFolder(scratch);
        std::error_code looked, moved;
        // symlink_status does not follow links, so only a real file or folder unpacked from the
        // section is moved; anything else stays in the scratch folder.
        if (fs::is_regular_file(fs::symlink_status(file, looked)))
            fs::rename(file, bookSettingsFile(session), moved);
        // The folder is tried only if the file's move did not fail, so moved reports the first
        // failure.
        if (!moved && fs::is_directory(fs::symlink_status(folder, looked)))
            fs::rename(folder, bookSettingsFolder(session), moved);
        if (moved)
            st = makeError(ErrorCode::Write, "cannot take the Book settings: " + moved.message());
    }
    // The scratch folder goes in every case, together with anything else the section held.
    fs::remove_all(scratch, ec);
    return st;
}

Status OpenBook::addBookSettings(SaveSnapshot& snap) const {
    auto packed = packBookSettings(session_.folder());
    if (!packed) return packed.error();
    snap.bookSettings = std::move(*packed);
    return Ok{};
}

}  // namespace qz::store
