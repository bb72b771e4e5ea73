// The e-book information of a Book: the version strings its Reader builds
// carry (file and product version, description, product, company, ...).
// It lives in the Book settings folder as "bookinfo\bookinfo.zip", an ini
// text (section "softinfo") stored as one Content record, and is exchanged
// as an ".eif" file, the same bytes. An ".eif" comes from outside: it is
// read within limits, only the known keys are taken, each cut to its
// field's width at a character boundary.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "format/build_info.h"

namespace qz::store {

struct EbookField {
    std::string_view key;
    std::string_view label;      // the window's caption
    std::string_view byDefault;  // GBK-representable defaults
    std::size_t width;           // at most this many GBK bytes
};

// In the order the window lists them.
inline constexpr std::array<EbookField, 9> kEbookFields{{
    {"FILEVERSIONINFO", "文件版本", "1.0.0.0", 7},
    {"FileDescription", "说明", "Qzdoc软件制作", 40},
    {"Comments", "备注", "主站：", 40},
    {"ProductVersion", "产品版本", "9.0.7", 10},
    {"ProductName", "产品名称", "Qzdoc软件", 40},
    {"CompanyName", "公司名称", "Dede", 40},
    {"InternalName", "内部名称", "QZebook", 40},
    {"LegalTrademarks", "合法商标", "QZsoft", 40},
    {"OriginalFilename", "源文件名", "Qzdoc.exe", 20},
}};

// The values (GBK), by the index of their field.
struct EbookInfo {
    std::array<std::string, kEbookFields.size()> values;
    // Cut to the field's width.
    void set(std::size_t field, std::string_view gbk);
};

// The window's defaults (UTF-8 literals converted to GBK).
EbookInfo defaultEbookInfo();

// The stored form: the ini text ("softinfo" values and "softversion") as
// one Content record.
std::vector<std::uint8_t> encodeEbookInfo(const EbookInfo& info);
// Reads a stored form. A value the file does not hold keeps the one of
// `current`; an empty version becomes "1.0.0.0". Not a record of an ini
// text of sensible size: a Format error.
Result<EbookInfo> decodeEbookInfo(std::span<const std::uint8_t> stored, const EbookInfo& current);

// The file in a session folder (book/book_settings_files.h).
std::filesystem::path ebookInfoFile(const std::filesystem::path& sessionFolder);
// "确定修改": writes the file and names it in the Book settings file
// ("wsinfo"/"softinfo").
Status writeEbookInfo(const std::filesystem::path& sessionFolder, const EbookInfo& info);
// The Book's information, when it has any.
std::optional<EbookInfo> readEbookInfo(const std::filesystem::path& sessionFolder);

// ".eif" export: a copy of the stored file; Missing when the Book has none.
Status exportEbookInfo(const std::filesystem::path& sessionFolder,
                       const std::filesystem::path& eif);
// ".eif" import: the file's values written as the Book's information (only
// the known keys travel); Format for a file that is not one.
Result<EbookInfo> importEbookInfo(const std::filesystem::path& sessionFolder,
                                  const std::filesystem::path& eif);

// A Reader build's version strings with the Book's information over them.
void applyEbookInfo(BuildInfo& build, const EbookInfo& info);

}  // namespace qz::store
