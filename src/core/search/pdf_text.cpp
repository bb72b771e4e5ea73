// Text of PDF files through Poppler's C++ interface.
#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <cstdint>
#include <memory>

#include "search/page_text.h"

namespace qz::search {

std::optional<std::string> pdfText(std::span<const std::uint8_t> bytes) {
    // Poppler reports damage on stderr; a search has no use for it.
    static const bool quiet = [] {
        poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr);
        return true;
    }();
    (void)quiet;
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) return std::nullopt;
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_raw_data(
        reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size())));
    if (!doc || doc->is_locked()) return std::nullopt;
    std::string out;
    for (int i = 0; i < doc->pages(); ++i) {
        std::unique_ptr<poppler::page> page(doc->create_page(i));
        if (!page) continue;
        const auto utf8 = page->text().to_utf8();
        out.append(utf8.begin(), utf8.end());
        out += '\n';
    }
    return out;
}

}  // namespace qz::search
