// A Reader build's information block and icon files are read from programs
// and icon files the user picks: any bytes decode cleanly, and what decodes
// writes back to the same information.
#include <cstddef>
#include <cstdint>
#include <span>

#include "format/build_info.h"
#include "format/data_file.h"
#include "format/icon_file.h"
#include "fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qz::store;
    const std::span<const std::uint8_t> in(data, size);
    if (auto info = decodeBuildInfo(in)) {
        for (const auto& [key, value] : info->values) {
            if (value != info->value(key)) __builtin_trap();
            (void)fixedFileVersion(value);
        }
        auto again = decodeBuildInfo(encodeBuildInfo(*info));
        if (!again || again->values != info->values || again->icon != info->icon) __builtin_trap();
        (void)iconImageCount(info->icon);
    }
    if (auto count = iconImageCount(in)) {
        for (int n = 0; n <= *count + 1 && n < 64; ++n) {
            auto one = extractIconImage(in, n);
            if (!one) continue;
            if (iconImageCount(*one) != 1 || one->size() > size + kSingleIconHeader)
                __builtin_trap();
        }
    }
    static qz::fuzz::MemoryFile memory;
    (void)readBuildInfo(memory.fill(data, size));
    return 0;
}
