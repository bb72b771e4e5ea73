// RTF comes from Books and from the clipboard: read anything, and what we
// write from it must read back to the same document.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pages/rtf/rtf_reader.h"
#include "pages/rtf/rtf_text.h"
#include "pages/rtf/rtf_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qz::pages::rtf;
    std::string_view in(reinterpret_cast<const char*>(data), size);
    Document first = readRtf(in);
    (void)plainText(first);
    Document again = readRtf(writeRtf(first));
    Document third = readRtf(writeRtf(again));
    // Writing is stable from the first rewrite on.
    if (!(third == again)) __builtin_trap();
    return 0;
}
