// Content records come from Book files anyone can hand us.
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/byte_io.h"
#include "format/content_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> bytes(data, size);
    (void)qz::store::decodeRecord(bytes);
    (void)qz::store::decodeAny(bytes);
    // A position and length taken from the input, as a Directory record gives them.
    if (size >= 8) {
        std::uint32_t pos = qz::readLE<std::uint32_t>(bytes, 0);
        std::uint32_t len = qz::readLE<std::uint32_t>(bytes, 4);
        qz::store::RecordSource src(bytes);
        std::size_t produced = 0;
        (void)qz::store::decodeAnyTo(src, pos, len, [&](std::span<const std::uint8_t> piece) {
            produced += piece.size();
            return produced < (64u << 20);
        });
    }
    return 0;
}
