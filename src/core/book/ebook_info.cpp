/*
 * Converts the e-book information, a fixed list of short GBK values, into its stored record and
 * back, and keeps it in the session's settings folder. encodeEbookInfo writes the values into an
 * ini "softinfo" section and wraps it with encodeRecord. decodeEbookInfo checks the sizes before
 * decoding and overwrites a given base only with the keys it finds. writeEbookInfo stores the file
 * and names it in the settings file. An import decodes a file over the session's current values
 * and writes the result, while an export copies the stored bytes unchanged.
 */
#include "book/ebook_info.h"

#include "book/book_settings_files.h"
#include "format/book_format.h"
#include "format/content_record.h"
#include "text/atomic_file.h"
#include "text/gbk_bytes.h"
#include "text/gbk_codec.h"
#include "text/ini_file.h"

namespace qz::store {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSection = "softinfo";
constexpr std::string_view kDefaultVersion = "1.0.0.0";
// Ten short values: a file far larger is not one, and nothing of it is
// decoded.
constexpr std::uint64_t kLargestStored = 64u << 10;
// The decoded text has its own bound, checked against the declared size before decodeAny unpacks
// anything.
constexpr std::uint64_t kLargestText = 64u << 10;

// Line breaks become spaces before the byte cut, so "a\r\nb" becomes "a  b".
std::string flatCut(std::string_view gbk, std::size_t width) {
    // One line: a break would end the value's ini line.
    std::string flat(gbk);
    for (char& c : flat)
        if (c == '\r' || c == '\n') c = ' ';
    return std::string(text::cutToBytes(flat, width));
}

Error notInformation(const std::string& why) {
    return makeError(ErrorCode::Format, "not e-book information: " + why);
}

}  // namespace

void EbookInfo::set(std::size_t field, std::string_view gbk) {
    // at() throws std::out_of_range for a field index outside the list.
    values.at(field) = flatCut(gbk, kEbookFields.at(field).width);
}

EbookInfo defaultEbookInfo() {
    EbookInfo info;
    for (std::size_t i = 0; i < kEbookFields.size(); ++i)
        info.set(i, text::utf8ToGbkBestFit(kEbookFields[i].byDefault));
    return info;
}

std::vector<std::uint8_t> encodeEbookInfo(const EbookInfo& info) {
    text::IniFile ini;
    for (std::size_t i = 0; i < kEbookFields.size(); ++i)
        ini.setValue(kSection, kEbookFields[i].key, info.values[i]);
    // The version written is always the current format's, whatever was read.
    ini.setValue(kSection, "softversion", format::kCurrentVersion);
    const std::string bytes = ini.serialize();
    return encodeRecord(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

Result<EbookInfo> decodeEbookInfo(std::span<const std::uint8_t> stored, const EbookInfo& current) {
    // The checks run in order: the stored bytes, then the declared decoded size, and only then the
    // decoding itself.
    if (stored.size() > kLargestStored) return notInformation("too large");
    const RecordSource source(stored);
    auto size = declaredSize(source, 0, stored.size());
    if (!size) return notInformation(size.error().message);
    if (*size > kLargestText) return notInformation("too large");
    auto decoded = decodeAny(stored);
    if (!decoded) return notInformation(decoded.error().message);
    const auto ini = text::IniFile::parse(
        std::string_view(reinterpret_cast<const char*>(decoded->data()), decoded->size()));
    if (!ini.hasSection(kSection)) return notInformation("no [softinfo] section");
    // Keys missing from the file keep current's values, so a file with only some keys changes only
    // those.
    EbookInfo info = current;
    for (std::size_t i = 0; i < kEbookFields.size(); ++i)
        if (auto v = ini.value(kSection, kEbookFields[i].key)) info.set(i, *v);
    if (info.values[0].empty()) info.values[0] = kDefaultVersion;
    return info;
}

fs::path ebookInfoFile(const fs::path& sessionFolder) {
    return bookSettingsFolder(sessionFolder) / "bookinfo" / "bookinfo.zip";
}

Status writeEbookInfo(const fs::path& sessionFolder, const EbookInfo& info) {
    const fs::path file = ebookInfoFile(sessionFolder);
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    const auto bytes = encodeEbookInfo(info);
    if (!text::writeFileAtomically(
            file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())))
        return makeError(ErrorCode::Write, "cannot write " + file.string());
    // Named by its place in the Book, not by this session's folder.
    if (!text::iniWriteString(bookSettingsFile(sessionFolder), "wsinfo", "softinfo",
                              "bookinfo\\bookinfo.zip"))
        return makeError(ErrorCode::Write,
                         "cannot write " + bookSettingsFile(sessionFolder).string());
    return Ok{};
}

std::optional<EbookInfo> readEbookInfo(const fs::path& sessionFolder) {
    // A missing, oversized or undecodable file all give nothing.
    const auto bytes = text::readWholeFile(ebookInfoFile(sessionFolder), kLargestStored);
    if (!bytes) return std::nullopt;
    auto info = decodeEbookInfo(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()),
        defaultEbookInfo());
    if (!info) return std::nullopt;
    return *info;
}

Status exportEbookInfo(const fs::path& sessionFolder, const fs::path& eif) {
    const auto bytes = text::readWholeFile(ebookInfoFile(sessionFolder), kLargestStored);
    if (!bytes) return makeError(ErrorCode::Missing, "the Book has no e-book information");
    // The bytes are copied as stored, without decoding.
    if (!text::writeFileAtomically(eif, *bytes))
        return makeError(ErrorCode::Write, "cannot write " + eif.string());
    return Ok{};
}

Result<EbookInfo> importEbookInfo(const fs::path& sessionFolder, const fs::path& eif) {
    std::error_code ec;
    if (!fs::is_regular_file(eif, ec))
        return makeError(ErrorCode::Missing, "cannot read " + eif.string());
    // The size is checked before reading, so an oversized file is refused as not e-book
    // information.
    const auto size = fs::file_size(eif, ec);
    if (ec || size > kLargestStored) return notInformation("too large");
    const auto bytes = text::readWholeFile(eif, kLargestStored);
    if (!bytes) return makeError(ErrorCode::Io, "cannot read " + eif.string());
    // The base for decoding is the session's current information, or the defaults when there is
    // none or it cannot be decoded.
    const EbookInfo current = readEbookInfo(sessionFolder).value_or(defaultEbookInfo());
    auto info = decodeEbookInfo(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()), current);
    if (!info) return info.error();
    // The file is written only after the whole file has decoded, so a bad file leaves the stored
    // information as it was.
    if (auto w = writeEbookInfo(sessionFolder, *info); !w) return w.error();
    return info;
}

void applyEbookInfo(BuildInfo& build, const EbookInfo& info) {
    // The keys are the build's own ("FILEVERSIONINFO" its fixed version).
    for (std::size_t i = 0; i < kEbookFields.size(); ++i)
        build.set(kEbookFields[i].key, info.values[i]);
}

}  // namespace qz::store
