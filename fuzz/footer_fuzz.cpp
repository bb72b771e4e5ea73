// The footer behind an embedded Book is the first thing read at start-up.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz_file.h"
#include "format/data_file.h"
#include "format/embedded_book.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qz::store;
    // The footer is the input's last kFooterBytes; any Book it accepts must end exactly where the
    // footer begins, or the harness traps.
    if (size >= kFooterBytes) {
        auto book = parseFooter(std::span(data + size - kFooterBytes, kFooterBytes), size);
        if (book && book->start + book->length + kFooterBytes != size) __builtin_trap();
    }
    static qz::fuzz::MemoryFile memory;
    auto file = DataFile::open(memory.fill(data, size), DataFile::Mode::Read);
    if (!file) return 0;
    // Both embedded kinds are searched, and a found span that reaches past the input's end traps.
    for (auto kind : {EmbeddedKind::ReaderBook, EmbeddedKind::HelpBook})
        if (auto b = findEmbeddedBook(*file, kind); b && b->start + b->length > size)
            __builtin_trap();
    return 0;
}
