// Line lists are shared with other instances and may hold anything.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/line_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto list = qz::text::LineList::parse(bytes);
    auto again = qz::text::LineList::parse(list.serialize());
    if (again.lines() != list.lines()) __builtin_trap();
    (void)list.findContaining("\xD6\xD0");
    list.removeContaining("a");
    return 0;
}
