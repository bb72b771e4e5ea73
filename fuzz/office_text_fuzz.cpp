// Word, Excel and PowerPoint files (zip archives of XML) come inside Books:
// the search reads the text of their XML parts, never more than its budget
// of XML however far the archive inflates.
#include <cstddef>
#include <cstdint>
#include <span>

#include "search/page_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kBudget = 1u << 20;
    const auto text = qz::search::officeXmlText(std::span(data, size), kBudget);
    // At most a byte of text per byte of XML, and a line break per part.
    if (text && text->size() > kBudget + size) __builtin_trap();
    return 0;
}
