// Web pages come inside Books and from the web: their body text, title and
// the textual helpers of a capture read any bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pages/html_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qz::pages;
    std::string_view in(reinterpret_cast<const char*>(data), size);
    (void)htmltostr(in);
    (void)htmltostr1(in);
    const std::string title = pageTitle(in);
    if (title.find_first_of("\r\n") != std::string::npos) __builtin_trap();
    (void)htmlasicpath(in);
    (void)webstrtofilepath(in);
    (void)withoutZoom(in);
    return 0;
}
