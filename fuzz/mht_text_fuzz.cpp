// Single-file web pages come inside Books and from disk: the search finds
// their HTML part and reads its body text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pages/html_text.h"
#include "search/page_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    auto html = qz::search::mhtHtml(in);
    if (!html) return 0;
    // Decoding never grows the part beyond its bytes.
    if (html->size() > size) __builtin_trap();
    (void)qz::pages::htmltostr(*html);
    return 0;
}
