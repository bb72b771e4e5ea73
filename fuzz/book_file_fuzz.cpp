// Every reader of a Book file's structure, on arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "fuzz_file.h"
#include "format/book_file.h"
#include "format/data_file.h"
#include "format/embedded_book.h"

// One memfd serves every input; each fill replaces its content, so the readers only ever see the
// current bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qz::store;
    static qz::fuzz::MemoryFile memory;
    auto path = memory.fill(data, size);
    auto file = DataFile::open(path, DataFile::Mode::Read);
    if (!file) return 0;

    // The whole input is read as the Book unless an embedded Reader Book is found, in which case
    // only its span is read, so both layouts get exercised.
    std::uint64_t base = 0, length = size;
    if (auto embedded = findEmbeddedBook(*file, EmbeddedKind::ReaderBook)) {
        base = embedded->start;
        length = embedded->length;
    }
    (void)computeBookChecksum(*file, base, length);
    auto view = readBookStructure(*file, base, length);
    if (!view) return 0;
    const BookHeader& h = view->header;
    (void)h.openMode();
    (void)h.headerChecksumValid();
    (void)readNotice(*file, view->layout, h);
    (void)readDirectoryRecords(*file, view->layout, h);
    // A tree text that fails to parse goes through repair, so repair sees the same hostile bytes.
    if (auto tree = readTreeText(*file, view->layout, h); tree.ok()) {
        if (!parseTreeText(*tree).ok()) (void)repairTreeText(*tree);
    }
    (void)readInterfaceBlock(*file, view->layout);
    (void)readAreaRecord(*file, view->layout.annotation);
    (void)view->settings.bookId();
    return 0;
}
