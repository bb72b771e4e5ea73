// Content kinds: the byte of a Directory record that says what its Page is,
// and how a file's extension chooses it (format/page_kinds holds the table).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace qz::store {

namespace kind {
constexpr std::uint8_t kText = 0;
constexpr std::uint8_t kSingleFileWeb = 1;
constexpr std::uint8_t kWord = 2;
constexpr std::uint8_t kExcel = 3;
constexpr std::uint8_t kPdf = 4;
constexpr std::uint8_t kChm = 5;
constexpr std::uint8_t kProgram = 6;
constexpr std::uint8_t kPowerPoint = 7;
constexpr std::uint8_t kArchive = 8;
constexpr std::uint8_t kWeb = 10;
constexpr std::uint8_t kJpeg = 11;
constexpr std::uint8_t kGif = 12;
constexpr std::uint8_t kFlash = 13;
constexpr std::uint8_t kIcon = 14;
constexpr std::uint8_t kTiff = 15;
constexpr std::uint8_t kBmp = 16;
constexpr std::uint8_t kPng = 27;
constexpr std::uint8_t kWordX = 42;
constexpr std::uint8_t kExcelX = 43;
constexpr std::uint8_t kPowerPointX = 47;
}  // namespace kind

// The kind for a file's extension: the lower-cased extension is tested in
// a fixed order for *containing* each listed text (".html" matches ".htm",
// ".docx" is tested before ".doc"). nullopt when no row matches.
std::optional<std::uint8_t> kindForExtension(std::string_view extension);
std::optional<std::uint8_t> kindForFile(const std::filesystem::path& file);

// Kinds this version knows; a Directory of another kind was made by a newer
// version.
bool isKnownKind(std::uint8_t k);
// The extension a file of content kind `k` is written with (".doc" for 2);
// empty for kinds without one.
std::string_view extensionForKind(std::uint8_t k);

}  // namespace qz::store
