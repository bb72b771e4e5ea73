#include "format/content_kind.h"

#include <array>
#include <string>

#include "text/gbk_bytes.h"

namespace qz::store {
namespace {

struct Row {
    const char* text;
    std::uint8_t kind;
};

constexpr std::array<Row, 33> kRows = {{
    {".htm", 10}, {".docx", 42}, {".xlsx", 43}, {".pptx", 47}, {".mht", 1},   {".doc", 2},
    {".xls", 3},  {".pdf", 4},   {".chm", 5},   {".exe", 6},   {".ppt", 7},   {".rar", 8},
    {".jpg", 11}, {".jpeg", 11}, {".gif", 12},  {".rtf", 0},   {".txt", 0},   {".swf", 13},
    {".ico", 14}, {".tif", 15},  {".bmp", 16},  {".dwg", 20},  {".max", 23},  {".psd", 24},
    {".dwt", 21}, {".dxf", 22},  {".wps", 17},  {".vsd", 18},  {".djvu", 19}, {".pps", 25},
    {".ceb", 26}, {".png", 27},  {".gd", 28},
}};

}  // namespace

std::optional<std::uint8_t> kindForExtension(std::string_view extension) {
    std::string ext = text::lowerAscii(extension);
    for (const Row& r : kRows)
        if (ext.find(r.text) != std::string::npos) return r.kind;
    return std::nullopt;
}

std::optional<std::uint8_t> kindForFile(const std::filesystem::path& file) {
    return kindForExtension(file.extension().string());
}

std::string_view extensionForKind(std::uint8_t k) {
    for (const Row& r : kRows)
        if (r.kind == k) return r.text;
    return {};
}

bool isKnownKind(std::uint8_t k) {
    return k <= 8 || (k >= 10 && k <= 28) || k == 42 || k == 43 || k == 47;
}

}  // namespace qz::store
