// Reading the sections of a Book file (or of the Book inside a Reader
// build, all positions shifted by its start). Every read checks its range
// against the layout, which was checked against the file.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/result.h"
#include "format/book_header.h"
#include "format/book_layout.h"
#include "format/directory_record.h"
#include "format/settings_block.h"
#include "format/tree_text.h"

namespace qz::store {

class DataFile;

// The 256 bytes at `base`.
Result<BookHeader> readHeader(const DataFile& file, std::uint64_t base);

// The Book checksum over the Book's first 500 blocks of 4096 bytes (fewer
// when it is shorter), the field at 228 excluded.
std::uint32_t computeBookChecksum(const DataFile& file, std::uint64_t base,
                                  std::uint64_t bookLength);

// The password-panel notice, every byte lowered by the notice key.
Result<std::string> readNotice(const DataFile& file, const BookLayout& layout,
                               const BookHeader& header);

// The Directory records, widened to 296 bytes with their version defaults.
Result<std::vector<DirectoryRecord>> readDirectoryRecords(const DataFile& file,
                                                          const BookLayout& layout,
                                                          const BookHeader& header);

// The tree text (GBK): one Content record, or for files up to "5.0.5" the
// raw text raised by the notice key.
Result<std::string> readTreeText(const DataFile& file, const BookLayout& layout,
                                 const BookHeader& header);

Result<SettingsBlock> readSettingsBlock(const DataFile& file, const BookLayout& layout);

using InterfaceBlock = std::array<std::uint8_t, format::kInterfaceBlockBytes>;
// The interface settings block; all zero when the file has none.
Result<InterfaceBlock> readInterfaceBlock(const DataFile& file, const BookLayout& layout);

// Reads the Content record that fills `area` into memory (annotation, header
// picture, picture).
Result<std::vector<std::uint8_t>> readAreaRecord(const DataFile& file, const Area& area);

// Everything up to the settings block and beyond, located and read.
struct BookFileView {
    BookHeader header;
    BookLayout layout;
    SettingsBlock settings;
};
Result<BookFileView> readBookStructure(const DataFile& file, std::uint64_t base,
                                       std::uint64_t bookLength);

}  // namespace qz::store
