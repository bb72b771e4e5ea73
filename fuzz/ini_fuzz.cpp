// Ini files come from Books and from other programs: parse, query, rewrite.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto ini = qz::text::IniFile::parse(bytes);
    (void)ini.readString("file", "openqzdfile", "");
    (void)ini.readInt("form7", "top", 0);
    ini.setValue("file", "openqzdfile", "x");
    // Rewriting must keep what it read: the written value reads back.
    auto again = qz::text::IniFile::parse(ini.serialize());
    if (again.readString("file", "openqzdfile", "") != "x") __builtin_trap();
    return 0;
}
