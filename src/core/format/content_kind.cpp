/*
 * Maps file extensions to content-kind bytes, and kinds back to extensions, through the table that
 * pageKinds() returns; the first matching row wins.
 */
#include "format/content_kind.h"

#include <string>

#include "format/page_kinds.h"
#include "text/gbk_bytes.h"

namespace qz::store {

std::optional<std::uint8_t> kindForExtension(std::string_view extension) {
    const std::string ext = text::lowerAscii(extension);
    for (const PageKind& k : pageKinds())
        for (const KindExtension& e : k.imports)
            if (!e.text.empty() && ext.find(e.text) != std::string::npos) return k.kind;
    return std::nullopt;
}

std::optional<std::uint8_t> kindForFile(const std::filesystem::path& file) {
    return kindForExtension(file.extension().string());
}

std::string_view extensionForKind(std::uint8_t k) {
    const PageKind* row = pageKind(k);
    return row ? row->extension : std::string_view();
}

bool isKnownKind(std::uint8_t k) {
    return pageKind(k) != nullptr;
}

}  // namespace qz::store
