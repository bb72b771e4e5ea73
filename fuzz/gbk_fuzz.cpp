// Stored texts are arbitrary bytes: conversion must never crash, and what
// decodes strictly must encode back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/gbk_bytes.h"
#include "text/gbk_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto utf8 = qz::text::gbkToUtf8(bytes);
    if (utf8.ok) {
        auto back = qz::text::utf8ToGbk(utf8.text);
        if (!back.ok || back.text != bytes) __builtin_trap();
    }
    (void)qz::text::gbkToUtf8Lossy(bytes);
    (void)qz::text::utf8ToGbk(bytes);
    auto cut = qz::text::cutToBytes(bytes, size / 2);
    if (cut.size() > size / 2) __builtin_trap();
    (void)qz::text::upperAscii(bytes);
    (void)qz::text::findNoCase(bytes, "ab");
    return 0;
}
